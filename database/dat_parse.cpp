// The catalogue readers. The parenthesised text format is read by a small tokenizer; XML goes
// through pugixml, which never loads an external document type and never expands an entity
// declared in the file: a document type with an internal subset is refused outright.

#include "database/dat_parse.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <pugixml.hpp>

namespace kelvap {

namespace {

// Thrown from any depth of the readers and caught only in ParseDatText and ParseXmlCatalogue.
// These turn it into the catalogue's error_line and error, and drop every entry read up to that
// point.
struct ParseError {
  int line;
  std::string cause;
};

// Hexadecimal digits, in either letter case, of at most 8 digits; anything else gives nullopt.
std::optional<std::uint32_t> ReadHex(std::string_view text) {
  // An empty text or one of more than 8 digits is refused before the loop. Since 8 hex digits fill
  // 32 bits exactly, the shifts below never lose a digit.
  if (text.empty() || text.size() > 8) {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  for (const char c : text) {
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    // Each digit shifts the value up four bits: for "1A", the value goes 0x1 then 0x1A, which is
    // 26.
    value = (value << 4) | static_cast<std::uint32_t>(digit);
  }
  return value;
}

// A crc must have exactly 8 digits, so "1234" is refused even though ReadHex alone would accept
// it; leading zeros must be written out.
std::optional<std::uint32_t> ReadCrc(std::string_view text) {
  return text.size() == 8 ? ReadHex(text) : std::nullopt;
}

std::optional<std::uint64_t> ReadSize(std::string_view text) {
  // At most 15 decimal digits keep the value below 10^15, well inside 64 bits, so value * 10
  // cannot overflow. Signs, blanks and forms such as "1e4" give nullopt.
  if (text.empty() || text.size() > 15) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

// A rom entry from its three attributes, or the error that names what is wrong.
DatRom MakeRom(std::string_view name, std::string_view size, std::string_view crc, int line) {
  // A missing attribute arrives here as empty text (Value gives an empty view, and so does
  // pugixml), so the name is checked first. An empty size or crc then fails in its own reader
  // below.
  if (name.empty()) {
    throw ParseError{line, "rom entry without a name"};
  }
  const std::optional<std::uint64_t> bytes = ReadSize(size);
  if (!bytes) {
    throw ParseError{line, "rom \"" + std::string(name) + "\": size \"" + std::string(size) +
                               "\" is not a decimal number"};
  }
  const std::optional<std::uint32_t> value = ReadCrc(crc);
  if (!value) {
    throw ParseError{line, "rom \"" + std::string(name) + "\": crc \"" + std::string(crc) +
                               "\" is not 8 hexadecimal digits"};
  }
  return DatRom{std::string(name), *bytes, *value, line};
}

// The "header" attribute of an XML rom: 16 bytes as hex digits, blanks between them allowed,
// beginning with the iNES signature. No attribute gives nullopt; a malformed one is an error.
std::optional<HeaderBytes> ReadHeaderAttribute(std::string_view rom_name, std::string_view text,
                                               int line) {
  // An absent XML attribute reads as empty text, which means the catalogue states no header; it is
  // not an error.
  if (text.empty()) {
    return std::nullopt;
  }
  // Blanks and tabs are dropped, so the spaced form "4E 45 53 ..." and the packed form both give
  // the same 32 digits.
  std::string digits;
  for (const char c : text) {
    if (c != ' ' && c != '\t') {
      digits += c;
    }
  }
  HeaderBytes header{};
  // Exactly 32 digits are needed. Each pair is read on its own, and the first bad pair stops the
  // loop with valid false; value_or(0) merely fills a byte that the throw below discards.
  bool valid = digits.size() == 2 * header.size();
  for (std::size_t i = 0; valid && i < header.size(); ++i) {
    const std::optional<std::uint32_t> pair = ReadHex(std::string_view(digits).substr(2 * i, 2));
    valid = pair.has_value();
    header[i] = static_cast<std::uint8_t>(pair.value_or(0));
  }
  // The first four bytes must be the iNES signature. The message quotes the attribute as written,
  // blanks included, not the packed digits.
  if (!valid || header[0] != 'N' || header[1] != 'E' || header[2] != 'S' || header[3] != 0x1A) {
    throw ParseError{line, "rom \"" + std::string(rom_name) + "\": header \"" + std::string(text) +
                               "\" is not the 16 bytes of an iNES header in hex"};
  }
  return header;
}

// ---- the parenthesised text format: word ( key value ... key ( ... ) ... )

struct Token {
  // The token text is a view into the source text, so a token is valid only while that text lives;
  // kEnd carries empty text and the current line.
  enum Kind { kOpen, kClose, kWord, kQuoted, kEnd } kind;
  std::string_view text;
  int line;
};

class Tokenizer {
 public:
  explicit Tokenizer(std::string_view text) : text_(text) {}

  // Blanks are skipped first, and each newline among them advances line_, so a token carries the
  // line of its first character.
  Token Next() {
    while (pos_ < text_.size() && IsSpace(text_[pos_])) {
      line_ += text_[pos_] == '\n' ? 1 : 0;
      ++pos_;
    }
    if (pos_ == text_.size()) {
      return {Token::kEnd, {}, line_};
    }
    const char c = text_[pos_];
    if (c == '(' || c == ')') {
      ++pos_;
      return {c == '(' ? Token::kOpen : Token::kClose, text_.substr(pos_ - 1, 1), line_};
    }
    if (c == '"') {
      // A quoted value must close on its own line. The search stops at the first quote or newline,
      // and a newline or end of text found first is an error at the line where the quote opened.
      // There is no escape, so a quote cannot appear inside a value.
      const std::size_t end = text_.find_first_of("\"\n", pos_ + 1);
      if (end == std::string_view::npos || text_[end] != '"') {
        throw ParseError{line_, "quoted text is not closed on its line"};
      }
      // The token text leaves out both quotes, so "" gives an empty quoted token.
      const Token token{Token::kQuoted, text_.substr(pos_ + 1, end - pos_ - 1), line_};
      pos_ = end + 1;
      return token;
    }
    // A word runs until a blank, a parenthesis or a quote, so "16)" yields the word "16" followed
    // by a close token.
    const std::size_t start = pos_;
    while (pos_ < text_.size() && !IsSpace(text_[pos_]) && text_[pos_] != '(' &&
           text_[pos_] != ')' && text_[pos_] != '"') {
      ++pos_;
    }
    return {Token::kWord, text_.substr(start, pos_ - start), line_};
  }

 private:
  static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

// Only letters and underscores make a top-level block name. "clrmamepro" and "game" pass, while a
// line of another format such as "0a1b2c3d;..." is refused at its first token.
bool IsBlockName(const Token& token) {
  return token.kind == Token::kWord &&
         std::all_of(token.text.begin(), token.text.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
         });
}

// The key-value pairs of one block; nested blocks other than "rom" are skipped whole.
struct Block {
  // The pairs keep the file's order and any repeated key, and Value returns the first match; roms
  // collects only rom blocks directly inside a top-level block.
  std::vector<std::pair<std::string_view, std::string_view>> values;
  std::vector<DatRom> roms;
};

// Catalogues nest three levels (header or game, rom, and the odd sub-block); a block is read by
// recursion, so a file nested without end must be refused before it exhausts the stack.
constexpr int kMaxDepth = 32;

Block ReadBlock(Tokenizer& tokens, int open_line, int depth);

// A linear search that returns the first value for the key, or an empty view when the key is
// absent; MakeRom then reports an absent one through its own checks.
std::string_view Value(const Block& block, std::string_view key) {
  for (const auto& [k, v] : block.values) {
    if (k == key) {
      return v;
    }
  }
  return {};
}

// Called just after an opening parenthesis, this reads until the matching close. depth counts the
// open blocks, with the top-level block as 1, so a 33rd nested block throws at its own opening
// line.
Block ReadBlock(Tokenizer& tokens, int open_line, int depth) {
  if (depth > kMaxDepth) {
    throw ParseError{open_line, "blocks nested more than " + std::to_string(kMaxDepth) +
                                    " deep (a damaged file?)"};
  }
  Block block;
  for (;;) {
    // Each pass reads one key and then one value. A close in the key position ends the block,
    // while a close in the value position, as in "name )", is caught below as a key without a
    // value.
    const Token key = tokens.Next();
    if (key.kind == Token::kClose) {
      return block;
    }
    // Running out of text inside a block is reported at the line where the block opened, not where
    // the text stops.
    if (key.kind == Token::kEnd) {
      throw ParseError{open_line, "the block opened here is not closed (a truncated file?)"};
    }
    if (key.kind != Token::kWord) {
      throw ParseError{key.line, "expected a key, found \"" + std::string(key.text) + "\""};
    }
    const Token value = tokens.Next();
    // A nested block is always read through so the parentheses stay matched. Only a "rom" block
    // directly inside a top-level block (depth 1) becomes a DatRom, carrying the line of its
    // opening parenthesis; other sub-blocks are dropped.
    if (value.kind == Token::kOpen) {
      const Block inner = ReadBlock(tokens, value.line, depth + 1);
      if (key.text == "rom" && depth == 1) {
        block.roms.push_back(
            MakeRom(Value(inner, "name"), Value(inner, "size"), Value(inner, "crc"), value.line));
      }
      continue;
    }
    if (value.kind != Token::kWord && value.kind != Token::kQuoted) {
      throw ParseError{key.line, "key \"" + std::string(key.text) + "\" has no value"};
    }
    block.values.emplace_back(key.text, value.text);
  }
}

// ---- XML

// Line numbers of byte offsets, by bisection over the line starts.
class LineIndex {
 public:
  // The offset of each newline is recorded once, so each later lookup is a binary search.
  explicit LineIndex(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') {
        ends_.push_back(static_cast<std::ptrdiff_t>(i));
      }
    }
  }
  int LineAt(std::ptrdiff_t offset) const {
    return 1 +
           static_cast<int>(std::lower_bound(ends_.begin(), ends_.end(), offset) - ends_.begin());
  }

 private:
  std::vector<std::ptrdiff_t> ends_;  // offsets of the line ends
};

// Reads the leading digits of a size such as "256k" and stops at the first other character, so
// "32k" gives 32 and text without digits gives 0. Reading also stops once the value passes
// 1,000,000, which keeps kb * 10 inside an int.
int KbOf(std::string_view size) {
  int kb = 0;
  for (const char c : size) {
    if (c < '0' || c > '9' || kb > 1'000'000) {
      break;
    }
    kb = kb * 10 + (c - '0');
  }
  return kb;
}

// Takes every <game> or <machine> child of the root and passes over others such as <header>. Each
// rom's line comes from its byte offset, and a bad attribute throws from MakeRom or
// ReadHeaderAttribute, which ends the whole read.
void ReadDatXml(const LineIndex& lines, const pugi::xml_node root, Catalogue& out) {
  out.kind = CatalogueKind::kDatXml;
  for (const pugi::xml_node game : root.children()) {
    if (std::strcmp(game.name(), "game") != 0 && std::strcmp(game.name(), "machine") != 0) {
      continue;
    }
    DatGame entry{game.attribute("name").value(), {}, lines.LineAt(game.offset_debug())};
    for (const pugi::xml_node rom : game.children("rom")) {
      const int line = lines.LineAt(rom.offset_debug());
      DatRom read = MakeRom(rom.attribute("name").value(), rom.attribute("size").value(),
                            rom.attribute("crc").value(), line);
      read.header = ReadHeaderAttribute(read.name, rom.attribute("header").value(), line);
      entry.roms.push_back(std::move(read));
    }
    out.games.push_back(std::move(entry));
  }
}

// Each <cartridge> under each <game> becomes one Cartridge, and a crc that is not 8 hex digits
// ends the read. The prg and chr sizes add up over all their elements, and battery is set when any
// wram or chip element has battery="1".
void ReadCartridgeXml(const LineIndex& lines, const pugi::xml_node root, Catalogue& out) {
  out.kind = CatalogueKind::kCartridgeXml;
  for (const pugi::xml_node game : root.children("game")) {
    for (const pugi::xml_node cart : game.children("cartridge")) {
      Cartridge c;
      c.line = lines.LineAt(cart.offset_debug());
      const std::optional<std::uint32_t> crc = ReadCrc(cart.attribute("crc").value());
      if (!crc) {
        throw ParseError{c.line, std::string("cartridge crc \"") + cart.attribute("crc").value() +
                                     "\" is not 8 hexadecimal digits"};
      }
      c.crc = *crc;
      c.system = cart.attribute("system").value();
      const pugi::xml_node board = cart.child("board");
      // A missing board gives an empty node, whose attribute tests false, so mapper stays -1
      // whenever no mapper is stated.
      if (board.attribute("mapper")) {
        c.mapper = board.attribute("mapper").as_int(-1);
      }
      for (const pugi::xml_node prg : board.children("prg")) {
        c.prg_kb += KbOf(prg.attribute("size").value());
      }
      for (const pugi::xml_node chr : board.children("chr")) {
        c.chr_kb += KbOf(chr.attribute("size").value());
      }
      for (const pugi::xml_node wram : board.children("wram")) {
        c.battery = c.battery || wram.attribute("battery").as_int() == 1;
      }
      for (const pugi::xml_node chip : board.children("chip")) {
        c.battery = c.battery || chip.attribute("battery").as_int() == 1;
      }
      const pugi::xml_node pad = board.child("pad");
      // Only h="1" together with v="0" sets vertical; any other pad, or no pad at all, leaves it
      // false.
      c.vertical = pad.attribute("h").as_int() == 1 && pad.attribute("v").as_int() == 0;
      out.cartridges.push_back(std::move(c));
    }
  }
}

}  // namespace

// The top level is a series of name ( ... ) blocks. Each block is read through, but only "game"
// and "machine" blocks become games. A ParseError clears the games, so the caller gets either
// every entry or none.
Catalogue ParseDatText(std::string_view text) {
  Catalogue out;
  out.kind = CatalogueKind::kDatText;
  try {
    Tokenizer tokens(text);
    for (;;) {
      const Token head = tokens.Next();
      if (head.kind == Token::kEnd) {
        break;
      }
      // Both tokens are read before the check, and the error names the line of the head token.
      const Token open = tokens.Next();
      if (!IsBlockName(head) || open.kind != Token::kOpen) {
        throw ParseError{head.line, "expected a block such as game ( ... ), found \"" +
                                        std::string(head.text) + "\""};
      }
      Block block = ReadBlock(tokens, open.line, 1);
      if (head.text == "game" || head.text == "machine") {
        out.games.push_back(
            DatGame{std::string(Value(block, "name")), std::move(block.roms), head.line});
      }
    }
  } catch (const ParseError& e) {
    out.games.clear();
    out.error_line = e.line;
    out.error = e.cause;
  }
  return out;
}

// parse_doctype keeps the document type as a node so it can be inspected below. The kind set here
// is overwritten by whichever reader the root element selects.
Catalogue ParseXmlCatalogue(std::string_view text) {
  Catalogue out;
  out.kind = CatalogueKind::kDatXml;
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed =
      doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_doctype);
  // The line index is built before the try so that a failed parse can also be given a line.
  const LineIndex lines(text);
  try {
    if (!parsed) {
      // parsed.offset is the byte where pugixml stopped, turned into a line the same way as node
      // offsets.
      throw ParseError{lines.LineAt(parsed.offset), std::string("XML: ") + parsed.description()};
    }
    for (const pugi::xml_node node : doc.children()) {
      // Entities declared inside the file are never expanded; such a file is refused.
      if (node.type() == pugi::node_doctype && std::strchr(node.value(), '[') != nullptr) {
        throw ParseError{lines.LineAt(node.offset_debug()),
                         "document type with its own declarations (entities) is not accepted"};
      }
    }
    const pugi::xml_node root = doc.document_element();
    if (std::strcmp(root.name(), "datafile") == 0) {
      ReadDatXml(lines, root, out);
    } else if (std::strcmp(root.name(), "database") == 0) {
      ReadCartridgeXml(lines, root, out);
    } else {
      throw ParseError{lines.LineAt(root.offset_debug()),
                       std::string("root element <") + root.name() +
                           "> is neither a DAT <datafile> nor a cartridge <database>"};
    }
  } catch (const ParseError& e) {
    // Both lists are cleared, because the error may come after some cartridges or games were
    // already stored.
    out.games.clear();
    out.cartridges.clear();
    out.error_line = e.line;
    out.error = e.cause;
  }
  return out;
}

// Looks past the three bytes compared below and any blanks after them. A first character of "<"
// selects the XML reader; anything else, empty text included, goes to the text reader, and the
// whole text is passed on unchanged.
Catalogue ParseCatalogue(std::string_view text) {
  std::size_t i = 0;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    i = 3;
  }
  while (i < text.size() &&
         (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) {
    ++i;
  }
  if (i < text.size() && text[i] == '<') {
    return ParseXmlCatalogue(text);
  }
  return ParseDatText(text);
}

}  // namespace kelvap
