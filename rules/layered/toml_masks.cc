// Masks: the pictures that thin a layer's or a rule's items.

#include "rules/layered/toml_table_reader.h"

namespace strewgen {

bool TomlTableReader::readMask(const toml::table& table, std::optional<MaskSource>* mask) {
  const auto found = table.find("mask");
  if (found == table.end()) return true;
  const toml::node& node = found->second;
  MaskSource source;
  source.place = placeOf(found->first.source());
  const toml::node* file = &node;
  if (const toml::table* form = node.as_table()) {
    if (!knownKeys(*form, {"file", "invert"}, "mask = { ... }")) return false;
    file = required(*form, node, "file", "\"mask\"");
    if (file == nullptr) return false;
    if (const toml::node* invert = form->get("invert")) {
      const auto* flag = invert->as_boolean();
      if (flag == nullptr) {
        return fail(*invert, "\"invert\" must be true or false, not " +
                                 typeName(*invert));
      }
      source.invert = flag->get();
    }
  } else if (!node.is_string()) {
    return fail(node, "\"mask\" must be the path of a PNG picture in quotes, "
                      "or a table { file = \"...\", invert = true }, not " +
                          typeName(node));
  }
  const auto* path = file->as_string();
  if (path == nullptr) {
    return fail(*file, "\"file\" must be the path of a PNG picture in "
                       "quotes, not " + typeName(*file));
  }
  if (path->get().empty()) return fail(*file, "the path is empty");
  source.path = path->get();
  *mask = std::move(source);
  return true;
}

}  // namespace strewgen
