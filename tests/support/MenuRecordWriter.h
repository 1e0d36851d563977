// The stored form of a run-time menu item (the control entry's menu tree),
// written field by field: kind, rights, command id, text, hot key, two
// dropped strings, script bytes, action values, sub-items, action texts,
// action flags.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ByteBuilder.h"

struct MenuItemSpec {
  std::int32_t kind = 2;
  std::int32_t rights = 0;
  std::string text;
  std::int32_t hotKey = 0;
  std::vector<BYTE> script;
  std::vector<std::int32_t> values;
  std::vector<MenuItemSpec> items;
  std::vector<std::string> texts;
  std::vector<std::int32_t> flags;
};

inline void WriteMenuItem(CTestBytes& b, const MenuItemSpec& item) {
  b.I32(item.kind).I32(item.rights).I32(999).Str(item.text).I32(item.hotKey).Str("").Str("");
  b.I32(static_cast<std::int32_t>(item.script.size())).Raw(item.script);
  b.I32(static_cast<std::int32_t>(item.values.size()));
  for (std::int32_t v : item.values) b.I32(v);
  b.I32(static_cast<std::int32_t>(item.items.size()));
  for (const MenuItemSpec& sub : item.items) WriteMenuItem(b, sub);
  b.I32(static_cast<std::int32_t>(item.texts.size()));
  for (const std::string& t : item.texts) b.Str(t);
  b.I32(static_cast<std::int32_t>(item.flags.size()));
  for (std::int32_t f : item.flags) b.I32(f);
}

// A leaf command item with a text and a hot key.
inline MenuItemSpec MenuCommand(const std::string& text, std::int32_t hotKey = 0, std::int32_t rights = 0) {
  MenuItemSpec item;
  item.text = text;
  item.hotKey = hotKey;
  item.rights = rights;
  return item;
}

inline MenuItemSpec MenuSeparator() {
  MenuItemSpec item;
  item.kind = 0;
  return item;
}

inline MenuItemSpec MenuOf(const std::string& text, std::vector<MenuItemSpec> items, std::int32_t kind = 2) {
  MenuItemSpec item;
  item.kind = kind;
  item.text = text;
  item.items = std::move(items);
  return item;
}
