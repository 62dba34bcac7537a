# Sourced by the scripts that run the Windows executables under Wine, with
# $scratch set to a scratch folder: a fresh Wine prefix there with no
# display, no downloads and no dialogs. The server stays up between calls,
# so that each call does not wait for it; the caller's clean-up ends it
# with `wineserver -k`.
export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
mkdir -p "$WINEPREFIX"
wineserver -p
timeout 300 wine wineboot -i >/dev/null 2>&1
