// The host's reading of operation command templates and the parameter blocks built from command lines.
#include "host/command_template.h"

#include <bit>
#include <charconv>
#include <cstddef>
#include <limits>
#include <system_error>

namespace {

// Every field of a block is a multiple of 2 bytes, so 2-byte packing never inserts padding.
constexpr uint32_t GIVEN_WORD_SIZE = 4;
// Each parameter of a keyword owns one 4-byte word in the keyword's ParamWords field, which
// StoreValue sets to 1.
constexpr uint32_t PARAM_WORD_SIZE = 4;
constexpr uint32_t VALUE_SIZE = 8;
// Bytes reserved at the end of every block as hostTrailer; the command-line parser never writes
// them.
constexpr uint32_t TRAILER_SIZE = 12;
// DeriveLayout refuses larger layouts, so blockSize always fits an int32_t.
constexpr uint64_t MAX_BLOCK_SIZE = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());

// A position in text being parsed; pos may reach text.size(), which AtEnd treats as the end.
struct Cursor {
    std::string_view text;
    size_t pos;
};

struct KindName {
    const char* name;
    int32_t kind;
};

// Kinds match case-insensitively; since none of them is 0, ParseParamDecl uses 0 as not found.
constexpr KindName PARAM_KINDS[] = {
    {"number", CMDPARAM_NUMBER},
    {"wave", CMDPARAM_WAVE},
    {"string", CMDPARAM_STRING},
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsNameChar(char c) { return IsLetter(c) || IsDigit(c) || c == '_'; }

// Characters that end a value token in a command line.
bool IsDelimiter(char c) { return IsSpace(c) || c == ',' || c == '{' || c == '}' || c == '=' || c == '/'; }

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only ASCII letters fold, so any other byte must match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

// The text in double quotes, built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on
// a literal added to a std::string temporary.
std::string Quoted(std::string_view s)
{
    std::string text(1, '"');
    text.append(s);
    text += '"';
    return text;
}

// Names a token in a message; an empty one is the end of the text.
std::string Describe(std::string_view token) { return token.empty() ? "the end" : Quoted(token); }

bool AtEnd(const Cursor& c) { return c.pos >= c.text.size(); }

// At the end it yields '\0', which no caller tests for, so checks such as Peek(*c) == '=' simply
// fail there.
char Peek(const Cursor& c) { return AtEnd(c) ? '\0' : c.text[c.pos]; }

void SkipSpace(Cursor* c)
{
    while (!AtEnd(*c) && IsSpace(c->text[c->pos])) ++c->pos;
}

// Takes a name: a letter followed by letters, digits and underscores; empty if none starts here.
std::string_view TakeName(Cursor* c)
{
    // On failure the cursor stays where it was.
    size_t start = c->pos;
    if (!IsLetter(Peek(*c))) return {};
    while (!AtEnd(*c) && IsNameChar(c->text[c->pos])) ++c->pos;
    return c->text.substr(start, c->pos - start);
}

// The token at the cursor, left unconsumed, for naming it in a message: a slash with the word after
// it, a single delimiter, or a run up to the next delimiter.
std::string_view WordAt(const Cursor& c)
{
    // E.g. on "/PS=3" it gives "/PS", on "=3" just "=", on "abc,d" "abc"; the empty view stands
    // for the end of the text.
    if (AtEnd(c)) return {};
    size_t end = c.pos + 1;
    char first = c.text[c.pos];
    if (first == '/' || !IsDelimiter(first)) {
        while (end < c.text.size() && !IsDelimiter(c.text[end])) ++end;
    }
    return c.text.substr(c.pos, end - c.pos);
}

// Takes a value token up to the next delimiter; a '...' or "..." section may hold any character,
// so quoted liberal names and text literals pass whole. Returns false on an unterminated quote.
bool TakeValue(Cursor* c, std::string_view* token)
{
    // E.g. on 'my wave',x the quote sends pos to the closing quote and the ++ steps past it, so
    // the token is 'my wave' with its quotes; a quote may also open mid-token. The token is empty
    // when the cursor already stands on a delimiter or the end.
    size_t start = c->pos;
    while (!AtEnd(*c) && !IsDelimiter(c->text[c->pos])) {
        const char quote = c->text[c->pos];
        if (quote == '\'' || quote == '"') {
            size_t close = c->text.find(quote, c->pos + 1);
            if (close == std::string_view::npos) return false;
            c->pos = close;
        }
        ++c->pos;
    }
    *token = c->text.substr(start, c->pos - start);
    return true;
}

// Digits with an optional point and an optional exponent; at least one mantissa digit.
bool IsDecimalLiteral(std::string_view s)
{
    // E.g. "12", "1.", ".5" and "2.5e-3" pass; ".", "1e", "1e+", "+1" and "0x1" fail, the sign
    // being handled by ParseReal.
    size_t i = 0;
    size_t digits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t expStart = i;
        while (i < s.size() && IsDigit(s[i])) ++i;
        if (i == expStart) return false;
    }
    return i == s.size();
}

enum : int32_t { REAL_OK = 0, REAL_NOT_NUMBER = 1, REAL_OUT_OF_RANGE = 2 };

// Reads a decimal or scientific literal, NaN or Inf, each with an optional sign.
int32_t ParseReal(std::string_view token, double* value)
{
    // Only one sign is stripped, so "--1" fails; case is ignored for "NaN" and "Inf", and "-inf"
    // gives negative infinity. E.g. "-2.5e3" gives -2500.
    bool negative = false;
    std::string_view body = token;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    double v = 0.0;
    if (EqualsNoCase(body, "nan")) {
        v = std::numeric_limits<double>::quiet_NaN();
    } else if (EqualsNoCase(body, "inf")) {
        v = std::numeric_limits<double>::infinity();
    } else {
        // The shape check keeps out forms from_chars would take, such as "infinity"; the ptr test
        // below still rejects a token read only in part.
        if (!IsDecimalLiteral(body)) return REAL_NOT_NUMBER;
        const char* end = body.data() + body.size();
        std::from_chars_result r = std::from_chars(body.data(), end, v, std::chars_format::general);
        // A value beyond the double range, e.g. 1e400, gets its own code and message.
        if (r.ec == std::errc::result_out_of_range) return REAL_OUT_OF_RANGE;
        if (r.ec != std::errc() || r.ptr != end) return REAL_NOT_NUMBER;
    }
    *value = negative ? -v : v;
    return REAL_OK;
}

// Bytes go in little-endian order whatever the machine, e.g. 1 is written 01 00 00 00; at + 4 must
// lie inside the block.
void PutU32(std::vector<uint8_t>* block, uint32_t at, uint32_t v)
{
    for (uint32_t i = 0; i < 4; ++i) (*block)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void PutU64(std::vector<uint8_t>* block, uint32_t at, uint64_t v)
{
    for (uint32_t i = 0; i < 8; ++i) (*block)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// ---- Templates ----

int32_t TemplateError(std::string* error, std::string_view text, const std::string& message)
{
    *error = "bad template: " + message + " in " + Quoted(text);
    // Every template failure shares this one code; the message quotes the whole template text.
    return CMDTEMPLATE_ERR_TEMPLATE;
}

// Parses "kind:name" at the cursor.
int32_t ParseParamDecl(Cursor* c, std::string* error, CmdTemplateParam* param)
{
    SkipSpace(c);
    size_t start = c->pos;
    std::string_view kind = TakeName(c);
    if (kind.empty())
        return TemplateError(error, c->text, "expected a parameter, got " + Describe(WordAt(*c)));
    SkipSpace(c);
    if (Peek(*c) != ':') return TemplateError(error, c->text, "missing \":\" after " + Quoted(kind));
    ++c->pos;
    SkipSpace(c);
    std::string_view name = TakeName(c);
    if (name.empty()) {
        return TemplateError(error, c->text,
                             "missing parameter name after " + Quoted(c->text.substr(start, c->pos - start)));
    }
    param->kind = 0;
    for (const KindName& k : PARAM_KINDS) {
        if (EqualsNoCase(kind, k.name)) param->kind = k.kind;
    }
    if (param->kind == 0) return TemplateError(error, c->text, "unknown parameter kind " + Quoted(kind));
    param->name = std::string(name);
    param->valueOffset = 0;
    param->wordOffset = 0;
    return 0;
}

// Parses "{kind:name, ...}" at the cursor, which stands on the brace.
int32_t ParseParamGroup(Cursor* c, std::string* error, CmdTemplateKeyword* keyword)
{
    // Steps over '{'; since ParseParamDecl needs a declaration right away, an empty "{}" is
    // refused.
    ++c->pos;
    for (;;) {
        CmdTemplateParam param;
        if (int32_t err = ParseParamDecl(c, error, &param)) return err;
        keyword->params.push_back(std::move(param));
        SkipSpace(c);
        if (AtEnd(*c)) {
            return TemplateError(error, c->text, "unterminated \"{\" after " + Quoted("/" + keyword->name));
        }
        char next = c->text[c->pos++];
        if (next == '}') return 0;
        if (next != ',') {
            // Steps back so the message names the offending character rather than what follows it.
            --c->pos;
            return TemplateError(error, c->text, "expected \",\" or \"}\" before " + Quoted(WordAt(*c)));
        }
    }
}

// Parses "/NAME", "/NAME=kind:name" or "/NAME={...}" at the cursor, which stands on the slash.
int32_t ParseKeywordDecl(Cursor* c, std::string* error, CommandTemplate* tmpl)
{
    // The slash position is kept so a bad keyword such as "/9x" is named whole.
    Cursor slash = *c;
    ++c->pos;
    std::string_view name = TakeName(c);
    if (name.empty()) return TemplateError(error, c->text, "bad keyword " + Quoted(WordAt(slash)));
    // Case is ignored, so "/PS" and "/ps" count as the same keyword.
    for (const CmdTemplateKeyword& k : tmpl->keywords) {
        if (EqualsNoCase(k.name, name)) {
            return TemplateError(error, c->text,
                                 "keyword " + Quoted("/" + std::string(name)) + " declared twice");
        }
    }
    CmdTemplateKeyword keyword{std::string(name), false, 0, {}};
    size_t afterName = c->pos;
    SkipSpace(c);
    if (Peek(*c) == '=') {
        ++c->pos;
        SkipSpace(c);
        if (Peek(*c) == '{') {
            keyword.grouped = true;
            if (int32_t err = ParseParamGroup(c, error, &keyword)) return err;
        } else {
            CmdTemplateParam param;
            if (int32_t err = ParseParamDecl(c, error, &param)) return err;
            keyword.params.push_back(std::move(param));
        }
    } else {
        // Restores the spaces skipped while looking for '=', so the check below sees a space: for
        // "/PXL wave:waveH" it would otherwise meet "w" and report it as unexpected.
        c->pos = afterName;
    }
    // A declaration must be followed by the end, a space or the next slash.
    if (!AtEnd(*c) && !IsSpace(Peek(*c)) && Peek(*c) != '/') {
        return TemplateError(error, c->text, "unexpected " + Quoted(WordAt(*c)));
    }
    tmpl->keywords.push_back(std::move(keyword));
    return 0;
}

// Parses the trailing "kind:name, kind:name ..." list up to the end of the template.
int32_t ParsePositionalDecls(Cursor* c, std::string* error, CommandTemplate* tmpl)
{
    // Positionals run to the end of the template and must be comma-separated, so "number:a
    // number:b" fails and a slash after them is reported as a keyword after the parameters.
    for (;;) {
        CmdTemplateParam param;
        if (int32_t err = ParseParamDecl(c, error, &param)) return err;
        tmpl->positionals.push_back(std::move(param));
        SkipSpace(c);
        if (AtEnd(*c)) return 0;
        if (Peek(*c) != ',') {
            std::string what = Peek(*c) == '/' ? "keyword after the parameters: " : "unexpected ";
            return TemplateError(error, c->text, what + Quoted(WordAt(*c)));
        }
        ++c->pos;
    }
}

// Lays the fields out in template order and checks that their names are distinct.
int32_t DeriveLayout(std::string* error, CommandTemplate* tmpl)
{
    // Fields are laid end to end with no alignment: for "/PS=number:pyr_scale" PSGiven is at 0,
    // pyr_scale at 4 and PSParamWords at 12, so the next keyword starts at 16; a bare keyword
    // takes only its 4-byte given-word.
    uint64_t offset = 0;
    auto add = [&](std::string name, uint32_t size) {
        uint32_t at = static_cast<uint32_t>(offset);
        tmpl->fields.push_back(CmdTemplateField{std::move(name), at, size});
        offset += size;
        return at;
    };
    for (CmdTemplateKeyword& k : tmpl->keywords) {
        k.givenOffset = add(k.name + "Given", GIVEN_WORD_SIZE);
        for (CmdTemplateParam& p : k.params) p.valueOffset = add(p.name, VALUE_SIZE);
        if (k.params.empty()) continue;
        // One 4-byte word per parameter follows all of the keyword's values; parameter i's word
        // lies at words + 4*i, e.g. a two-value /POLY with its given-word at g has words at g+20
        // and g+24.
        uint32_t words = add(k.name + "ParamWords", static_cast<uint32_t>(k.params.size()) * PARAM_WORD_SIZE);
        for (size_t i = 0; i < k.params.size(); ++i) {
            k.params[i].wordOffset = words + static_cast<uint32_t>(i) * PARAM_WORD_SIZE;
        }
    }
    for (CmdTemplateParam& p : tmpl->positionals) {
        // A positional has just the one given-word, so its wordOffset is that word.
        p.wordOffset = add(p.name + "Given", GIVEN_WORD_SIZE);
        p.valueOffset = add(p.name, VALUE_SIZE);
    }
    add("hostTrailer", TRAILER_SIZE);
    // Checked once the total is known, before blockSize is set.
    if (offset > MAX_BLOCK_SIZE) return TemplateError(error, tmpl->text, "too many parameters");
    tmpl->blockSize = static_cast<uint32_t>(offset);
    // Derived names take part too and case is ignored, so "/A=number:AGiven" fails because the
    // keyword's own given-word is also "AGiven". The pairwise loop is quadratic in the field
    // count.
    for (size_t i = 0; i < tmpl->fields.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (EqualsNoCase(tmpl->fields[i].name, tmpl->fields[j].name)) {
                return TemplateError(error, tmpl->text,
                                     "name " + Quoted(tmpl->fields[i].name) + " used twice");
            }
        }
    }
    return 0;
}

int32_t ParseTemplateText(std::string_view text, CommandTemplate* tmpl, std::string* error)
{
    // Everything is built in a local copy, so *tmpl is replaced only on success and left as it was
    // on any error.
    CommandTemplate parsed{std::string(text), {}, {}, {}, {}, 0};
    Cursor c{text, 0};
    SkipSpace(&c);
    std::string_view name = TakeName(&c);
    if (name.empty())
        return TemplateError(error, text, "expected an operation name, got " + Describe(WordAt(c)));
    parsed.operationName = std::string(name);
    for (;;) {
        // Runs after the operation name and after each keyword, so only the end, a space or a
        // slash may follow them; "Op,x" reports "," as unexpected.
        if (!AtEnd(c) && !IsSpace(Peek(c)) && Peek(c) != '/') {
            return TemplateError(error, text, "unexpected " + Quoted(WordAt(c)));
        }
        SkipSpace(&c);
        if (AtEnd(c)) break;
        // The first item that is not a keyword starts the positional list, which takes the rest of
        // the template.
        if (Peek(c) != '/') {
            if (int32_t err = ParsePositionalDecls(&c, error, &parsed)) return err;
            break;
        }
        if (int32_t err = ParseKeywordDecl(&c, error, &parsed)) return err;
    }
    if (int32_t err = DeriveLayout(error, &parsed)) return err;
    *tmpl = std::move(parsed);
    error->clear();
    return 0;
}

// ---- Command lines ----

struct CommandParse {
    // State of one command-line parse: the template, the cursor, the caller's callbacks and
    // context, the block written at the template's offsets, and one seen-flag per keyword for
    // duplicate detection.
    const CommandTemplate* tmpl;
    Cursor cur;
    CmdWaveLookup lookupWave;
    CmdTextMaker makeText;
    void* context;
    std::vector<uint8_t> block;
    std::vector<bool> seen;  // per template keyword
    std::string* error;
};

// Like TemplateError but with the caller's code; the message quotes the whole command line.
int32_t CommandError(CommandParse* p, int32_t code, const std::string& message)
{
    *p->error = message + " in " + Quoted(p->cur.text);
    return code;
}

int32_t UnterminatedQuote(CommandParse* p)
{
    // TakeValue stops on the unmatched quote, so the message names the text from that quote on.
    return CommandError(p, CMDTEMPLATE_ERR_SYNTAX, "unterminated quote at " + Quoted(WordAt(p->cur)));
}

// Stores one supplied value and marks its word; owner names the keyword or parameter in messages.
int32_t StoreValue(CommandParse* p, const CmdTemplateParam& param, std::string_view token,
                   const std::string& owner)
{
    // Numbers accept NaN and Inf as ParseReal does.
    if (param.kind == CMDPARAM_NUMBER) {
        double v = 0.0;
        int32_t r = ParseReal(token, &v);
        if (r == REAL_OUT_OF_RANGE) {
            return CommandError(p, CMDTEMPLATE_ERR_NUMBER, "number " + Quoted(token) + " is out of range");
        }
        if (r != REAL_OK) {
            return CommandError(p, CMDTEMPLATE_ERR_NUMBER,
                                "expected a number for " + Quoted(owner) + ", got " + Quoted(token));
        }
        // The double's bits are stored unchanged, little-endian.
        PutU64(&p->block, param.valueOffset, std::bit_cast<uint64_t>(v));
    } else if (param.kind == CMDPARAM_WAVE) {
        std::string name(token);
        // The token goes to lookupWave as written, quotes included; with no lookup every wave name
        // is refused.
        void* wave = p->lookupWave != nullptr ? p->lookupWave(p->context, name.c_str()) : nullptr;
        if (wave == nullptr)
            return CommandError(p, CMDTEMPLATE_ERR_NO_WAVE, "no wave named " + Quoted(token));
        // The handle is kept as a 64-bit integer in the value field.
        PutU64(&p->block, param.valueOffset, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(wave)));
    } else {
        if (p->makeText == nullptr) {
            return CommandError(p, CMDTEMPLATE_ERR_UNSUPPORTED,
                                "text value " + Quoted(token) + " for " + Quoted(owner) +
                                    " is not supported");
        }
        // A text value is one "..." literal; what lies between the quotes is taken as written.
        if (token.size() < 2 || token.front() != '"' || token.back() != '"' ||
            token.substr(1, token.size() - 2).find('"') != std::string_view::npos) {
            return CommandError(p, CMDTEMPLATE_ERR_SYNTAX,
                                "expected a \"...\" text for " + Quoted(owner) + ", got " + Quoted(token));
        }
        // Only the text between the quotes reaches makeText.
        void* text = p->makeText(p->context, token.substr(1, token.size() - 2));
        if (text == nullptr) return CommandError(p, CMDTEMPLATE_ERR_MEMORY, "out of memory for a text value");
        PutU64(&p->block, param.valueOffset, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(text)));
    }
    // The word is set only after the value was stored.
    PutU32(&p->block, param.wordOffset, 1);
    return 0;
}

// Parses "{v, v, ...}" for a grouped keyword; the cursor stands after the '=' and its spaces.
int32_t ParseValueGroup(CommandParse* p, const CmdTemplateKeyword& k, const std::string& owner)
{
    Cursor* c = &p->cur;
    // The cursor must stand on '{' itself.
    if (Peek(*c) != '{') {
        return CommandError(p, CMDTEMPLATE_ERR_SYNTAX,
                            "expected \"{\" after " + Quoted(owner + "=") + ", got " + Describe(WordAt(*c)));
    }
    ++c->pos;
    std::vector<std::string_view> tokens;
    for (;;) {
        SkipSpace(c);
        std::string_view token;
        if (!TakeValue(c, &token)) return UnterminatedQuote(p);
        // An empty token with '}' right after the brace is the empty group "{}", which then fails
        // the count check since every grouped keyword declares at least one parameter; "{1,,2}"
        // instead fails here, naming ",".
        if (token.empty()) {
            if (AtEnd(*c))
                return CommandError(p, CMDTEMPLATE_ERR_SYNTAX, "unterminated \"{\" after " + Quoted(owner));
            if (Peek(*c) == '}' && tokens.empty()) {
                ++c->pos;
                break;
            }
            return CommandError(p, CMDTEMPLATE_ERR_SYNTAX, "missing value before " + Quoted(WordAt(*c)));
        }
        tokens.push_back(token);
        SkipSpace(c);
        if (AtEnd(*c))
            return CommandError(p, CMDTEMPLATE_ERR_SYNTAX, "unterminated \"{\" after " + Quoted(owner));
        char next = c->text[c->pos];
        if (next != ',' && next != '}') {
            return CommandError(p, CMDTEMPLATE_ERR_SYNTAX,
                                "expected \",\" or \"}\" before " + Quoted(WordAt(*c)));
        }
        ++c->pos;
        if (next == '}') break;
    }
    // The count is checked before any value is stored, so /POLY={5} stores nothing and reports
    // "takes 2 values, got 1".
    if (tokens.size() != k.params.size()) {
        return CommandError(p, CMDTEMPLATE_ERR_SYNTAX,
                            Quoted(owner) + " takes " + std::to_string(k.params.size()) + " values, got " +
                                std::to_string(tokens.size()));
    }
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (int32_t err = StoreValue(p, k.params[i], tokens[i], owner)) return err;
    }
    return 0;
}

// Parses one "/NAME[=value]" at the cursor, which stands on the slash.
int32_t ParseKeywordUse(CommandParse* p)
{
    // A slash with no name, as in "/" or "/1", finds no keyword and is reported unknown.
    Cursor* c = &p->cur;
    Cursor slash = *c;
    ++c->pos;
    std::string_view name = TakeName(c);
    // written keeps the user's spelling for messages, while owner below uses the template's.
    std::string written(c->text.substr(slash.pos, c->pos - slash.pos));
    size_t index = p->tmpl->keywords.size();
    for (size_t i = 0; i < p->tmpl->keywords.size() && !name.empty(); ++i) {
        if (EqualsNoCase(p->tmpl->keywords[i].name, name)) index = i;
    }
    if (index == p->tmpl->keywords.size()) {
        return CommandError(p, CMDTEMPLATE_ERR_KEYWORD, "unknown keyword " + Quoted(WordAt(slash)));
    }
    if (p->seen[index])
        return CommandError(p, CMDTEMPLATE_ERR_DUPLICATE, "keyword " + Quoted(written) + " given twice");
    p->seen[index] = true;
    const CmdTemplateKeyword& k = p->tmpl->keywords[index];
    std::string owner = "/" + k.name;
    // The given-word is set before the value is parsed; if parsing then fails, FillParameterBlock
    // discards the whole block.
    PutU32(&p->block, k.givenOffset, 1);
    size_t afterName = c->pos;
    SkipSpace(c);
    bool hasEquals = Peek(*c) == '=';
    if (k.params.empty()) {
        if (hasEquals)
            return CommandError(p, CMDTEMPLATE_ERR_SYNTAX, "keyword " + Quoted(written) + " takes no value");
        // As in ParseKeywordDecl, the skipped spaces are restored so the trailing check below sees
        // the space before a positional.
        c->pos = afterName;
    } else {
        if (!hasEquals)
            return CommandError(p, CMDTEMPLATE_ERR_SYNTAX, "missing \"=\" after " + Quoted(written));
        ++c->pos;
        SkipSpace(c);
        if (k.grouped) {
            if (int32_t err = ParseValueGroup(p, k, owner)) return err;
        } else {
            std::string_view token;
            if (!TakeValue(c, &token)) return UnterminatedQuote(p);
            if (token.empty()) {
                return CommandError(p, CMDTEMPLATE_ERR_SYNTAX,
                                    "expected a value for " + Quoted(written) + ", got " +
                                        Describe(WordAt(*c)));
            }
            if (int32_t err = StoreValue(p, k.params[0], token, owner)) return err;
        }
    }
    // A keyword use must be followed by the end, a space or another slash.
    if (!AtEnd(*c) && !IsSpace(Peek(*c)) && Peek(*c) != '/') {
        return CommandError(p, CMDTEMPLATE_ERR_SYNTAX, "unexpected " + Quoted(WordAt(*c)));
    }
    return 0;
}

// Parses the comma-separated positional values that end the command line.
int32_t ParsePositionalUses(CommandParse* p)
{
    // Fewer values than declared are allowed and the missing ones keep given-word 0; more is an
    // error, e.g. a second wave after the one declared.
    Cursor* c = &p->cur;
    const std::vector<CmdTemplateParam>& params = p->tmpl->positionals;
    for (size_t i = 0;; ++i) {
        std::string_view token;
        if (!TakeValue(c, &token)) return UnterminatedQuote(p);
        if (token.empty()) {
            // An empty first token means the cursor stands on a delimiter such as '=' or '}'.
            if (i == 0) return CommandError(p, CMDTEMPLATE_ERR_SYNTAX, "unexpected " + Quoted(WordAt(*c)));
            return CommandError(p, CMDTEMPLATE_ERR_SYNTAX,
                                "expected a parameter after \",\", got " + Describe(WordAt(*c)));
        }
        if (i >= params.size())
            return CommandError(p, CMDTEMPLATE_ERR_SYNTAX, "too many parameters at " + Quoted(token));
        if (int32_t err = StoreValue(p, params[i], token, params[i].name)) return err;
        SkipSpace(c);
        if (AtEnd(*c)) return 0;
        if (Peek(*c) != ',')
            return CommandError(p, CMDTEMPLATE_ERR_SYNTAX, "unexpected " + Quoted(WordAt(*c)));
        ++c->pos;
        SkipSpace(c);
    }
}

// True when every offset the template carries lies inside its block.
bool LayoutFits(const CommandTemplate& tmpl)
{
    // Sums are taken in 64 bits so a large offset cannot wrap around.
    auto fits = [&](uint32_t at, uint32_t size) {
        return static_cast<uint64_t>(at) + size <= tmpl.blockSize;
    };
    for (const CmdTemplateKeyword& k : tmpl.keywords) {
        if (!fits(k.givenOffset, GIVEN_WORD_SIZE)) return false;
        for (const CmdTemplateParam& q : k.params) {
            if (!fits(q.valueOffset, VALUE_SIZE) || !fits(q.wordOffset, PARAM_WORD_SIZE)) return false;
        }
    }
    for (const CmdTemplateParam& q : tmpl.positionals) {
        if (!fits(q.valueOffset, VALUE_SIZE) || !fits(q.wordOffset, GIVEN_WORD_SIZE)) return false;
    }
    return true;
}

int32_t FillBlock(const CommandTemplate& tmpl, std::string_view commandLine, CmdWaveLookup lookupWave,
                  CmdTextMaker makeText, void* context, std::vector<uint8_t>* block, std::string* error)
{
    CommandParse p{&tmpl, Cursor{commandLine, 0}, lookupWave, makeText, context, {}, {}, error};
    // FillParameterBlock accepts any CommandTemplate, not only one from ParseCommandTemplate, and
    // PutU32/PutU64 write through unchecked indexing, so offsets are checked before any write.
    if (!LayoutFits(tmpl))
        return CommandError(&p, CMDTEMPLATE_ERR_TEMPLATE, "template layout does not fit its block");
    // Zero fill means a keyword or positional not supplied leaves its given-word and value at 0.
    p.block.assign(tmpl.blockSize, 0);
    p.seen.assign(tmpl.keywords.size(), false);
    Cursor* c = &p.cur;
    SkipSpace(c);
    size_t start = c->pos;
    while (!AtEnd(*c) && !IsSpace(Peek(*c)) && Peek(*c) != '/') ++c->pos;
    std::string_view operation = commandLine.substr(start, c->pos - start);
    if (operation.empty()) return CommandError(&p, CMDTEMPLATE_ERR_OPERATION, "missing operation name");
    if (!EqualsNoCase(operation, tmpl.operationName)) {
        return CommandError(&p, CMDTEMPLATE_ERR_OPERATION,
                            "wrong operation " + Quoted(operation) + ", expected " +
                                Quoted(tmpl.operationName));
    }
    // Keywords come first; the first character after spaces that is not a slash ends them.
    for (;;) {
        SkipSpace(c);
        if (Peek(*c) != '/') break;
        if (int32_t err = ParseKeywordUse(&p)) return err;
    }
    // Whatever is left must be positional values; if the template declares none, it is unexpected.
    if (!AtEnd(*c)) {
        if (tmpl.positionals.empty())
            return CommandError(&p, CMDTEMPLATE_ERR_SYNTAX, "unexpected " + Quoted(WordAt(*c)));
        if (int32_t err = ParsePositionalUses(&p)) return err;
    }
    *block = std::move(p.block);
    error->clear();
    return 0;
}

}  // namespace

int32_t ParseCommandTemplate(std::string_view text, CommandTemplate* tmpl, std::string* error)
{
    // Any exception is reported as the memory code; *tmpl is untouched since parsing works on a
    // copy.
    try {
        return ParseTemplateText(text, tmpl, error);
    } catch (...) {
        error->assign("out of memory while parsing a template");
        return CMDTEMPLATE_ERR_MEMORY;
    }
}

int32_t FindTemplateField(const CommandTemplate& tmpl, std::string_view name, CmdTemplateField* field)
{
    for (const CmdTemplateField& f : tmpl.fields) {
        // Unlike every other name comparison here, this one is exact and case-sensitive; the first
        // match wins.
        if (f.name == name) {
            *field = f;
            return 0;
        }
    }
    return CMDTEMPLATE_ERR_NO_FIELD;
}

int32_t FillParameterBlock(const CommandTemplate& tmpl, std::string_view commandLine,
                           CmdWaveLookup lookupWave, void* context, std::vector<uint8_t>* block,
                           std::string* error, CmdTextMaker makeText)
{
    // The block is emptied up front and again on every failure, an exception included, so callers
    // never see a partial block.
    block->clear();
    try {
        int32_t err = FillBlock(tmpl, commandLine, lookupWave, makeText, context, block, error);
        if (err != 0) block->clear();
        return err;
    } catch (...) {
        block->clear();
        error->assign("out of memory while parsing a command line");
        return CMDTEMPLATE_ERR_MEMORY;
    }
}
