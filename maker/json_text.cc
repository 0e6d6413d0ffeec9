/*
 * Turns entries into JSON text and reads them back. On the way out, each key or value becomes a
 * plain string if it is valid UTF-8 and hexadecimal digits otherwise. On the way in, a
 * recursive-descent parser first builds a tree of the complete text, and only then are the entries
 * picked out of it, so a syntax error anywhere is reported before an entry is looked at. The
 * parser's methods share one read position and one error message, so a parser object serves for a
 * single text.
 */
#include "maker/json_text.h"

#include <cstdint>

#include "core/utf8.h"

namespace kiln::maker {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

std::string HexBytes(std::string_view bytes) {
  std::string hex;
  for (const char c : bytes) {
    // As a plain char, a byte from 0x80 up could be negative and index in front of the digits;
    // 0xFF must give 15 and 15, "ff".
    const auto byte = static_cast<uint8_t>(c);
    hex += kHexDigits[byte >> 4];
    hex += kHexDigits[byte & 0x0F];
  }
  return hex;
}

// The member "name": value of an entry, with the hexadecimal form for bytes
// that are not UTF-8.
std::string JsonMember(std::string_view name, std::string_view bytes) {
  // One invalid byte sends the whole value to the hexadecimal form, its readable part too.
  const bool text = core::IsValidUtf8(bytes);
  std::string member = "\"";
  member += name;
  // The hexadecimal branch opens the value's quote here and closes it below, because HexBytes adds
  // none; JsonString brings both of its own.
  member += text ? "\": " : "_hex\": \"";
  member += text ? JsonString(bytes) : HexBytes(bytes) + "\"";
  return member;
}

// Appends `code` as one to four UTF-8 bytes: 0xE9 becomes 0xC0 | 3 and 0x80 | 0x29, that is C3 A9.
// Surrogates are not checked for here; Escape refuses lone ones and joins pairs before it calls.
void AppendCodePoint(uint32_t code, std::string* out) {
  if (code < 0x80) {
    *out += static_cast<char>(code);
  } else if (code < 0x800) {
    *out += static_cast<char>(0xC0 | code >> 6);
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *out += static_cast<char>(0xE0 | code >> 12);
    *out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | code >> 18);
    *out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    *out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// A JSON value as far as the entries need it: strings keep their text,
// arrays their items, objects their members in order; numbers and literals
// are checked and dropped.
struct JsonValue {
  enum class Kind { kOther, kString, kArray, kObject };
  Kind kind = Kind::kOther;
  std::string text;
  // names[i] belongs to items[i]; in an array this stays empty.
  std::vector<std::string> names;  // of the members, beside `items`
  std::vector<JsonValue> items;

  // The first of several members with the same name wins. An array has no names, so the answer
  // there is null. The pointer is good only while `items` does not change.
  const JsonValue* Member(std::string_view name) const {
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return &items[i];
    }
    return nullptr;
  }
};

// Holds only a view of the text, which must outlive the parser. A method that fails has recorded
// the reason through Fail, so callers just pass the false on.
class JsonParser {
 public:
  explicit JsonParser(std::string_view json) : json_(json) {}

  // The one value of the text; false with `error` set.
  bool ParseDocument(JsonValue* value, std::string* error);

 private:
  // Bounds the recursion between Value and Container, and with it the stack. The outermost value
  // has depth 0, so 65 nested arrays pass and the 66th is refused.
  static constexpr int kDeepest = 64;

  bool Value(JsonValue* value, int depth);
  bool String(std::string* text);
  bool Escape(std::string* text);
  bool HexUnit(uint32_t* unit);
  bool Container(JsonValue* value, int depth, char close);
  bool Scalar();
  void SkipWhiteSpace();
  bool Take(char c);
  bool Fail(std::string_view what);

  std::string_view json_;
  // Index of the next unread byte, never beyond the end of json_.
  size_t at_ = 0;
  std::string error_;
};

bool JsonParser::ParseDocument(JsonValue* value, std::string* error) {
  SkipWhiteSpace();
  if (Value(value, 0)) {
    SkipWhiteSpace();
    if (at_ == json_.size()) return true;
    Fail("more after the JSON value");
  }
  *error = error_;
  return false;
}

// Keeps a message that is already set, and returns false so that callers can return its result
// directly. Positions count from 1: at_ 0 is reported as byte 1.
bool JsonParser::Fail(std::string_view what) {
  if (error_.empty()) {
    error_ = std::string(what) + " at byte " + std::to_string(at_ + 1);
  }
  return false;
}

void JsonParser::SkipWhiteSpace() {
  while (at_ < json_.size() && (json_[at_] == ' ' || json_[at_] == '\t' ||
                                json_[at_] == '\n' || json_[at_] == '\r')) {
    ++at_;
  }
}

// White space in front of `c` is consumed even when `c` does not follow, so a failure reported
// next points at the offending byte and not at the blanks.
bool JsonParser::Take(char c) {
  SkipWhiteSpace();
  if (at_ < json_.size() && json_[at_] == c) {
    ++at_;
    return true;
  }
  return false;
}

bool JsonParser::Value(JsonValue* value, int depth) {
  if (depth > kDeepest) return Fail("JSON nested too deeply");
  SkipWhiteSpace();
  if (at_ == json_.size()) return Fail("a JSON value missing");
  switch (json_[at_]) {
    case '"':
      value->kind = JsonValue::Kind::kString;
      return String(&value->text);
    case '[':
      value->kind = JsonValue::Kind::kArray;
      return Container(value, depth, ']');
    case '{':
      value->kind = JsonValue::Kind::kObject;
      return Container(value, depth, '}');
    default:
      return Scalar();
  }
}

// Starts on the opening bracket; `close` also tells an object from an array. A comma must be
// followed by another item, so "[1,]" fails in Value and an object's trailing comma fails at the
// member name.
bool JsonParser::Container(JsonValue* value, int depth, char close) {
  ++at_;
  // The loop below demands at least one item, so an empty container has to be recognized first.
  if (Take(close)) return true;
  do {
    if (close == '}') {
      SkipWhiteSpace();
      std::string name;
      if (at_ == json_.size() || json_[at_] != '"') {
        return Fail("a member name expected");
      }
      if (!String(&name)) return false;
      if (!Take(':')) return Fail("\":\" expected");
      value->names.push_back(std::move(name));
    }
    value->items.emplace_back();
    // The pointer to the new item stays valid during the recursion, which grows only that item's
    // own vectors.
    if (!Value(&value->items.back(), depth + 1)) return false;
  } while (Take(','));
  return Take(close) ||
         Fail(std::string("\",\" or \"") + close + "\" expected");
}

bool JsonParser::Scalar() {
  for (const std::string_view literal : {"true", "false", "null"}) {
    if (json_.substr(at_).starts_with(literal)) {
      at_ += literal.size();
      return true;
    }
  }
  const size_t start = at_;
  while (at_ < json_.size() &&
         std::string_view("+-.0123456789eE").find(json_[at_]) !=
             std::string_view::npos) {
    ++at_;
  }
  // Nothing consumed means that neither a literal nor a number starts here, as with "tru" or a "]"
  // right after a comma.
  return at_ > start || Fail("a JSON value expected");
}

// Appends to `text` without clearing it, so callers pass an empty string.
bool JsonParser::String(std::string* text) {
  ++at_;  // the opening quote
  while (at_ < json_.size()) {
    const char c = json_[at_];
    if (c == '"') {
      ++at_;
      return true;
    }
    // Without the cast, bytes from 0x80 up could be negative and be taken for control characters.
    if (static_cast<uint8_t>(c) < 0x20) {
      return Fail("a control character in a string");
    }
    if (c == '\\') {
      if (!Escape(text)) return false;
      continue;
    }
    // Copying whole sequences keeps at_ on the first byte of a character, so a continuation byte
    // is never examined by itself.
    const size_t length = core::Utf8SequenceLength(json_.substr(at_));
    if (length == 0) return Fail("a string that is not UTF-8");
    text->append(json_.substr(at_, length));
    at_ += length;
  }
  return Fail("a string without its closing quote");
}

bool JsonParser::Escape(std::string* text) {
  if (++at_ == json_.size()) return Fail("an escape cut short");
  const char c = json_[at_++];
  // The two strings run in parallel: "n" is at index 5 of kFrom, and index 5 of kTo is the line
  // feed.
  constexpr std::string_view kFrom = "\"\\/bfnrt";
  constexpr std::string_view kTo = "\"\\/\b\f\n\r\t";
  if (const size_t i = kFrom.find(c); i != kFrom.npos) {
    *text += kTo[i];
    return true;
  }
  if (c != 'u') return Fail("an unknown escape");
  uint32_t unit = 0;
  if (!HexUnit(&unit)) return false;
  if (unit >= 0xDC00 && unit < 0xE000) return Fail("a lone low surrogate");
  if (unit >= 0xD800 && unit < 0xDC00) {
    uint32_t low = 0;
    if (json_.substr(at_, 2) != "\\u") return Fail("a lone high surrogate");
    at_ += 2;
    if (!HexUnit(&low)) return false;
    if (low < 0xDC00 || low >= 0xE000) return Fail("a lone high surrogate");
    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
  }
  AppendCodePoint(unit, text);
  return true;
}

// Shifts four digits into `unit`, which must be 0 on entry. On failure at_ stays on the byte that
// is no digit.
bool JsonParser::HexUnit(uint32_t* unit) {
  for (int i = 0; i < 4; ++i, ++at_) {
    // The low four bits of the index are the digit's value in either case: "A" is at 26, and 26 &
    // 0x0F is 10.
    const size_t digit =
        at_ < json_.size()
            ? std::string_view("0123456789abcdef0123456789ABCDEF")
                  .find(json_[at_])
            : std::string_view::npos;
    if (digit == std::string_view::npos) return Fail("a bad \\u escape");
    *unit = *unit << 4 | (digit & 0x0F);
  }
  return true;
}

// The bytes of `name` or of `name`_hex in the entry object `entry`.
bool EntryField(const JsonValue& entry, const std::string& name,
                std::string* bytes) {
  // A plain string takes precedence over the hexadecimal member; a plain member of another kind
  // does not count.
  if (const JsonValue* text = entry.Member(name);
      text != nullptr && text->kind == JsonValue::Kind::kString) {
    *bytes = text->text;
    return true;
  }
  const JsonValue* hex = entry.Member(name + "_hex");
  // An even length keeps the access to i + 1 below in range.
  if (hex == nullptr || hex->kind != JsonValue::Kind::kString ||
      hex->text.size() % 2 != 0) {
    return false;
  }
  bytes->clear();
  for (size_t i = 0; i < hex->text.size(); i += 2) {
    // Takes only the lower-case digits that HexBytes writes. The view ends before the array's
    // terminating NUL, so a NUL in the text is not found as a digit.
    const size_t high = std::string_view(kHexDigits).find(hex->text[i]);
    const size_t low = std::string_view(kHexDigits).find(hex->text[i + 1]);
    if (high == std::string_view::npos || low == std::string_view::npos) {
      return false;
    }
    *bytes += static_cast<char>(high << 4 | low);
  }
  return true;
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) {
    const size_t length = core::Utf8SequenceLength(text);
    const char c = text[0];
    if (length == 0) {
      out += "\\ufffd";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) {
      out += "\\u00";
      // `c` is below 0x80 here, so the shift cannot go negative: 0x1F gives "1" and "f".
      out += kHexDigits[c >> 4];
      out += kHexDigits[c & 0x0F];
    } else {
      out += text.substr(0, length);
    }
    text.remove_prefix(length == 0 ? 1 : length);
  }
  return out + "\"";
}

std::string JsonEntry(const Entry& entry) {
  std::string json = "{";
  json += JsonMember("key", entry.key);
  json += ", ";
  json += JsonMember("value", entry.value);
  json += "}";
  return json;
}

// Appends to `entries`, which should be empty on entry because its size gives the number in the
// message. After a failure it still holds the entries in front of the bad one.
bool ReadJsonEntries(std::string_view json, std::vector<Entry>* entries,
                     std::string* error) {
  JsonValue document;
  if (!JsonParser(json).ParseDocument(&document, error)) return false;
  const JsonValue* list = document.kind == JsonValue::Kind::kObject
                              ? document.Member("entries")
                              : nullptr;
  if (list == nullptr || list->kind != JsonValue::Kind::kArray) {
    *error = "no object with an \"entries\" array";
    return false;
  }
  for (const JsonValue& item : list->items) {
    Entry entry;
    if (item.kind != JsonValue::Kind::kObject ||
        !EntryField(item, "key", &entry.key) ||
        !EntryField(item, "value", &entry.value)) {
      *error = "entry " + std::to_string(entries->size() + 1) +
               " is no object with a \"key\" (or \"key_hex\") and a "
               "\"value\" (or \"value_hex\") string";
      return false;
    }
    entries->push_back(std::move(entry));
  }
  return true;
}

}  // namespace kiln::maker
