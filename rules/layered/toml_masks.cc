// Masks: the pictures that thin a layer's or a rule's items.

#include "rules/layered/toml_table_reader.h"

#include "platform/console.h"

namespace strewgen {

// Reads a mask given as a plain path or as a table. A missing key is a success with no mask, and
// *mask is assigned at the end, after the last check. The place kept is that of the key and not of
// the value.
bool TomlTableReader::readMask(const toml::table& table, std::optional<MaskSource>* mask) {
  const auto found = table.find("mask");
  if (found == table.end()) return true;
  const toml::node& node = found->second;
  MaskSource source;
  source.place = placeOf(found->first.source());
  // For the plain form the node is itself the path; the table form replaces it with its file
  // value, and one call below reads either.
  const toml::node* file = &node;
  if (const toml::table* form = node.as_table()) {
    if (!knownKeys(*form, {"file", "invert", "area"}, "mask = { ... }")) return false;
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
    if (const toml::node* area = form->get("area")) {
      if (!readMaskArea(*area, &source.area.emplace())) return false;
    }
  } else if (!node.is_string()) {
    return fail(node, "\"mask\" must be the path of a PNG picture in quotes, "
                      "or a table { file = \"...\", invert = true }, not " +
                          typeName(node));
  }
  if (!readPicturePath(*file, &source.path)) return false;
  *mask = std::move(source);
  return true;
}

// Shared by masks and painted spacings. It checks that the path is a string and not empty, but
// does not open the picture.
bool TomlTableReader::readPicturePath(const toml::node& node, std::string* path) {
  const auto* text = node.as_string();
  if (text == nullptr) {
    return fail(node, "\"file\" must be the path of a PNG picture in "
                      "quotes, not " + typeName(node));
  }
  if (text->get().empty()) return fail(node, "the path is empty");
  *path = text->get();
  return true;
}

// Both corners belong to the area, so [10, 20, 10, 20] is one cell and passes. The numbers are
// read in the order X0, Y0, X1, Y1, and names gives each its word for the messages.
bool TomlTableReader::readMaskArea(const toml::node& node, MaskArea* area) {
  const toml::array* corners = node.as_array();
  if (corners == nullptr || corners->size() != 4) {
    return fail(node, "\"area\" must be [X0, Y0, X1, Y1], the cells the picture is laid "
                      "over, both corners included");
  }
  int64_t value[4];
  const char* const names[4] = {"X0", "Y0", "X1", "Y1"};
  for (size_t i = 0; i < 4; ++i) {
    if (!readInteger(*corners->get(i), names[i], 0, 65535, &value[i])) return false;
  }
  // Equal values pass. If both axes run backwards the message names X alone: [10, 9, 4, 5] yields
  // "X1 4 is below X0 10".
  if (value[2] < value[0] || value[3] < value[1]) {
    return fail(node, "\"area\" runs backwards: " +
                          std::string(value[2] < value[0] ? "X1 " + decimalText(value[2]) +
                                                                " is below X0 " +
                                                                decimalText(value[0])
                                                          : "Y1 " + decimalText(value[3]) +
                                                                " is below Y0 " +
                                                                decimalText(value[1])));
  }
  area->x0 = static_cast<int32_t>(value[0]);
  area->y0 = static_cast<int32_t>(value[1]);
  area->x1 = static_cast<int32_t>(value[2]);
  area->y1 = static_cast<int32_t>(value[3]);
  area->place = placeOf(node.source());
  return true;
}

}  // namespace strewgen
