/*
 * Turns effect text into an effect model and plain shader code, then builds the source of one
 * shader from them. ParseEffect preprocesses the text and runs the Parser, which makes a single
 * pass over the tokens: parameters, techniques and function signatures go to the result, names
 * used by functions and variables go into a graph, and effect syntax is noted as edits. The edits
 * are applied after the last token, because all offsets refer to the unchanged text.
 * BuildShaderSource works later on that result and appends a wrapper function that calls the entry
 * with its literal arguments.
 */
#include "platform/gfx/compiler/fx_parse.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

#include "platform/gfx/compiler/fx_lexer.h"
#include "platform/gfx/compiler/fx_reach.h"
#include "platform/gfx/compiler/fx_states.h"

namespace gfx::fx {

namespace {

constexpr std::uint32_t kMaxArrayElements = 65536;

// What a type word says. An unknown type is no error by itself, since functions may return
// structures; Declaration refuses it for a parameter. For a matrix, Variable later picks the row
// or column class.
struct TypeInfo {
    ParameterClass parameterClass = PC_SCALAR;
    ParameterType type = PT_VOID;
    std::uint32_t rows = 1, columns = 1;
    bool known = false;  // a parameter may have it
    bool matrix = false;
};

// Matches a prefix and gives its length, so "float3x4" yields PT_FLOAT and 5 and leaves "3x4" to
// the caller, which must check that the rest is a valid size.
bool NumericBase(const std::string& word, ParameterType* type, std::size_t* length) {
    struct Base {
        const char* name;
        ParameterType type;
    };
    // double is left out: the packed layout has no 8-byte numbers.
    static const Base kBases[] = {{"bool", PT_BOOL}, {"int", PT_INT}, {"uint", PT_INT}, {"dword", PT_INT},
                                  {"half", PT_FLOAT}, {"float", PT_FLOAT}};
    for (const Base& base : kBases) {
        const std::size_t n = std::strlen(base.name);
        if (word.compare(0, n, base.name) == 0) {
            *type = base.type;
            *length = n;
            return true;
        }
    }
    return false;
}

bool Dimension(char c, std::uint32_t* value) {
    if (c < '1' || c > '4') return false;
    *value = static_cast<std::uint32_t>(c - '0');
    return true;
}

TypeInfo TypeOfWord(const std::string& word) {
    TypeInfo info;
    struct ObjectWord {
        const char* name;
        ParameterType type;
    };
    static const ObjectWord kObjects[] = {
        {"texture", PT_TEXTURE},        {"texture1D", PT_TEXTURE1D},   {"texture2D", PT_TEXTURE2D},
        {"texture3D", PT_TEXTURE3D},    {"textureCUBE", PT_TEXTURECUBE}, {"sampler", PT_SAMPLER},
        {"sampler1D", PT_SAMPLER1D},    {"sampler2D", PT_SAMPLER2D},   {"sampler3D", PT_SAMPLER3D},
        {"samplerCUBE", PT_SAMPLERCUBE}, {"string", PT_STRING},
    };
    for (const ObjectWord& object : kObjects) {
        if (SameWord(word, object.name)) {
            info.parameterClass = PC_OBJECT;
            info.type = object.type;
            info.known = true;
            return info;
        }
    }
    std::size_t length = 0;
    if (!NumericBase(word, &info.type, &length)) return info;
    const std::string suffix = word.substr(length);
    if (suffix.empty()) {
        info.known = true;
    } else if (suffix.size() == 1 && Dimension(suffix[0], &info.columns)) {
        info.parameterClass = PC_VECTOR;
        info.known = true;
    } else if (suffix.size() == 3 && suffix[1] == 'x' && Dimension(suffix[0], &info.rows) &&
               Dimension(suffix[2], &info.columns)) {
        info.matrix = true;
        info.known = true;
    }
    return info;
}

bool IsModifier(const std::string& word) {
    static const char* const kModifiers[] = {"static",  "uniform", "extern",   "volatile",     "inline",
                                             "precise", "const",   "shared",   "row_major",    "column_major"};
    for (const char* modifier : kModifiers) {
        if (word == modifier) return true;
    }
    return false;
}

std::string Trim(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

// A change to the source text, as offsets from before any change is made. The lexer still reads
// that text while edits are gathered, so it must not be touched yet.
struct Edit {
    std::size_t begin, end;
    std::optional<std::string> replacement;  // none: blank it out
};

// One parser reads one effect, once. A method that returns false has put the message and its place
// in error_, except SkipBalanced, whose callers report. The ParsedEffect must outlive the parser,
// whose lexer keeps a reference to the source text.
class Parser {
public:
    Parser(ParsedEffect* out, std::string* error) : out_(out), source_(out->source), lexer_(out->source.text), error_(error) {}

    bool Run();

private:
    bool Fail(std::size_t offset, const std::string& message) {
        *error_ = source_.Where(offset) + message;
        return false;
    }
    bool Expect(char symbol, const char* what, Token* got = nullptr) {
        const Token token = lexer_.Next();
        if (got) *got = token;
        if (token.Is(symbol)) return true;
        return Fail(token.begin, std::string("expected ") + what);
    }
    std::string Text(std::size_t begin, std::size_t end) const { return source_.text.substr(begin, end - begin); }
    void Blank(std::size_t begin, std::size_t end) { edits_.push_back({begin, end, std::nullopt}); }

    void Pragma(const Token& directive);
    bool Declaration(const Token& first);
    bool ParseType(Token& token, TypeInfo* info);
    bool Function(const Token& name, std::size_t typeBegin);
    bool Variable(const TypeInfo& type, const Token& name, bool isConst, bool isShared, std::optional<bool> rowMajor,
                  bool* wholeStatement);
    bool SkipStatic(const Token& name);
    bool Annotations(std::vector<Annotation>* list);
    bool Numbers(std::vector<double>* values, std::size_t* end);
    bool ToBytes(ParameterType type, std::uint32_t count, const std::vector<double>& values, std::size_t at,
                 const std::string& name, std::vector<std::uint8_t>* bytes);
    bool SamplerStateBlock(Parameter* parameter);
    bool StateValue(ValueKind kind, StateSetting* setting, const std::string& name);
    bool ParameterRef(const Token& name, bool texture, std::uint32_t* index);
    bool Technique(const Token& keyword);
    bool ParsePass(Pass* pass);
    bool Compile(ShaderCall* call, bool vertexStage);
    bool SkipBalanced(char open, char close, std::vector<std::string>* identifiers, Token* last = nullptr);
    std::string ApplyEdits() const;

    ParsedEffect* out_;
    const SourceText& source_;
    Lexer lexer_;
    std::string* error_;
    bool rowMajorDefault_ = false;
    // For functions, static variables and samplers, the names their text mentions. Locals and
    // intrinsics are kept too, since what a name refers to is not known while reading.
    ReachGraph graph_;
    std::vector<Edit> edits_;
    std::map<std::string, std::uint32_t> parameterIndex_;
};

// Starts at depth 1 because the caller has already read the opening symbol. For "(a, b(c))" the
// inner pair raises the depth to 2, and the last ")" brings it to 0 and is handed back in last.
// Names after a dot are left out, as member names refer to no global.
bool Parser::SkipBalanced(char open, char close, std::vector<std::string>* identifiers, Token* last) {
    int depth = 1;
    for (;;) {
        const Token token = lexer_.Next();
        if (token.kind == Token::End) return false;
        if (identifiers && token.kind == Token::Identifier && !lexer_.AfterDot()) identifiers->push_back(token.text);
        if (token.Is(open)) ++depth;
        if (token.Is(close) && --depth == 0) {
            if (last) *last = token;
            return true;
        }
    }
}

void Parser::Pragma(const Token& directive) {
    const std::string line = directive.text.substr(1);
    Lexer words(line);
    if (words.Next().text != "pragma" || words.Next().text != "pack_matrix" || !words.Next().Is('(')) return;
    const Token order = words.Next();
    if (!words.Next().Is(')')) return;
    if (order.text == "row_major") rowMajorDefault_ = true;
    if (order.text == "column_major") rowMajorDefault_ = false;
}

// Reads one top-level item per turn. A ";" left over behind a structure or technique is skipped
// here, which is why those branches need not look for it.
bool Parser::Run() {
    for (;;) {
        const Token token = lexer_.Next();
        if (token.kind == Token::End) break;
        if (token.kind == Token::Directive) {
            Pragma(token);
            continue;
        }
        if (token.Is(';')) continue;
        if (token.kind != Token::Identifier) return Fail(token.begin, "unexpected " + token.text);
        if (SameWord(token.text, "technique") || SameWord(token.text, "technique9")) {
            if (!Technique(token)) return false;
        } else if (token.text == "struct") {
            // The name may be missing, and then this token must be the brace itself. The structure
            // stays in the code, where BuildShaderSource finds it as text.
            const Token name = lexer_.Next();
            Token open = name.kind == Token::Identifier ? lexer_.Next() : name;
            if (!open.Is('{') || !SkipBalanced('{', '}', nullptr)) return Fail(open.begin, "unfinished struct");
        } else if (token.text == "typedef") {
            Token next = lexer_.Next();
            while (next.kind != Token::End && !next.Is(';')) next = lexer_.Next();
        } else if (token.text == "cbuffer" || token.text == "tbuffer") {
            return Fail(token.begin, "constant buffers are not effect parameters; declare them at the top level");
        } else if (!Declaration(token)) {
            return false;
        }
    }
    // Both steps wait for the last token: a function may use names declared further on, and the
    // graph and the list of edits are complete only now.
    ResolveUsedParameters(graph_, &out_->model);
    out_->code = ApplyEdits();
    return true;
}

// Handles both spellings of a type: a single word such as "float3x4", and "matrix<float, 3, 4>",
// which gives the same 3 rows and 4 columns. "vector" and "matrix" without sizes mean float4 and
// float4x4. An unknown word still returns true with known unset; false is kept for a bad list in
// angle brackets.
bool Parser::ParseType(Token& token, TypeInfo* info) {
    if (token.text == "vector" || token.text == "matrix") {
        const bool matrix = token.text == "matrix";
        *info = TypeOfWord(matrix ? "float4x4" : "float4");
        if (!lexer_.Peek().Is('<')) return true;
        lexer_.Next();
        const Token base = lexer_.Next();
        *info = TypeOfWord(base.text);
        if (!info->known || info->parameterClass != PC_SCALAR) return Fail(base.begin, "expected a scalar type");
        std::uint32_t dimensions[2] = {1, 1};
        for (std::uint32_t i = 0; i < (matrix ? 2u : 1u); ++i) {
            const Token separator = lexer_.Next();
            const Token size = lexer_.Next();
            if (!separator.Is(',') || size.text.size() != 1 || !Dimension(size.text[0], &dimensions[i])) {
                return Fail(size.begin, "expected a size from 1 to 4");
            }
        }
        if (!Expect('>', "> after the sizes")) return false;
        info->known = true;
        if (matrix) {
            info->matrix = true;
            info->rows = dimensions[0];
            info->columns = dimensions[1];
        } else {
            info->parameterClass = PC_VECTOR;
            info->columns = dimensions[0];
        }
        return true;
    }
    *info = TypeOfWord(token.text);
    return true;
}

// Reads modifiers, type and name, then decides by the next token: "(" makes it a function,
// otherwise static makes it a plain shader variable, and what is left is one or more effect
// parameters. The function test comes first because a function may be static too.
bool Parser::Declaration(const Token& first) {
    const std::size_t statementBegin = first.begin;
    bool isStatic = false, isConst = false, isShared = false;
    std::optional<bool> rowMajor;
    Token token = first;
    while (token.kind == Token::Identifier && IsModifier(token.text)) {
        if (token.text == "static") isStatic = true;
        if (token.text == "const") isConst = true;
        if (token.text == "row_major") rowMajor = true;
        if (token.text == "column_major") rowMajor = false;
        if (token.text == "shared") {
            isShared = true;
            Blank(token.begin, token.end);
        }
        token = lexer_.Next();
    }
    if (token.kind != Token::Identifier) return Fail(token.begin, "expected a type");
    const std::size_t typeBegin = token.begin;
    TypeInfo type;
    if (!ParseType(token, &type)) return false;
    const Token typeToken = token;
    const Token name = lexer_.Next();
    if (name.kind != Token::Identifier) return Fail(name.begin, "expected a name after " + typeToken.text);
    if (lexer_.Peek().Is('(')) return Function(name, typeBegin);
    if (isStatic) return SkipStatic(name);
    // In the code a plain "sampler" becomes "sampler2D"; the model keeps PT_SAMPLER. The edit is
    // made once for the statement, as all its names share the type word.
    if (type.type == PT_SAMPLER) edits_.push_back({typeToken.begin, typeToken.end, std::string("sampler2D")});
    bool wholeStatement = false;
    Token declarator = name;
    // Each turn reads one name of a list such as "float a = 1, b = 2;". Variable stops before the
    // separator, so a "," leads to the next name and a ";" ends the statement.
    for (;;) {
        if (!type.known) return Fail(declarator.begin, declarator.text + " has a type an effect parameter cannot have");
        if (!Variable(type, declarator, isConst, isShared, rowMajor, &wholeStatement)) return false;
        Token end;
        const Token separator = lexer_.Next();
        if (separator.Is(';')) {
            end = separator;
        } else if (!separator.Is(',')) {
            return Fail(separator.begin, "expected ; after " + declarator.text);
        }
        if (separator.Is(';')) {
            // The flag comes from Variable, for texture and string types. The range starts at the
            // first modifier, not at the type, and one edit serves every name of the list.
            if (wholeStatement) Blank(statementBegin, end.end);
            return true;
        }
        declarator = lexer_.Next();
        if (declarator.kind != Token::Identifier) return Fail(declarator.begin, "expected a name after ,");
    }
}

// A static variable gets a node in the graph instead of a parameter. The names in its initial
// value become its edges: in "static float k = Scale * 2;" k leads to Scale. Only a ";" outside
// braces and parentheses ends it.
bool Parser::SkipStatic(const Token& name) {
    std::vector<std::string>& identifiers = graph_[name.text];
    int depth = 0;
    for (;;) {
        const Token token = lexer_.Next();
        if (token.kind == Token::End) return Fail(token.begin, "expected ; after " + name.text);
        if (token.kind == Token::Identifier && !lexer_.AfterDot()) identifiers.push_back(token.text);
        if (token.Is('{') || token.Is('(')) ++depth;
        if (token.Is('}') || token.Is(')')) --depth;
        if (depth == 0 && token.Is(';')) return true;
    }
}

// Records the function for BuildShaderSource and gathers the names in its parameter list and body.
// Overloads share one list under their name. A prototype adds the names of its parameter list but
// no FunctionDef; otherwise the function would be counted twice among the candidates for an entry.
bool Parser::Function(const Token& name, std::size_t typeBegin) {
    Token open = lexer_.Next();
    Token close;
    std::vector<std::string>& identifiers = graph_[name.text];
    if (!SkipBalanced('(', ')', &identifiers, &close)) return Fail(open.begin, "unfinished parameter list of " + name.text);
    Token next = lexer_.Next();
    while (next.kind != Token::End && !next.Is('{') && !next.Is(';')) next = lexer_.Next();
    if (next.Is(';')) return true;  // a declaration only
    if (!next.Is('{')) return Fail(next.begin, "expected the body of " + name.text);
    // The text between ")" and "{", with its colon: for "float4 PS() : COLOR0 {" it is ": COLOR0".
    // BuildShaderSource puts it behind the wrapper's parameter list, so the colon must stay.
    const std::string semantic = Trim(Text(close.end, next.begin));
    if (!SkipBalanced('{', '}', &identifiers)) return Fail(next.begin, "unfinished body of " + name.text);
    FunctionDef def;
    def.name = name.text;
    def.returnType = Trim(Text(typeBegin, name.begin));
    def.parameters = Text(open.end, close.begin);
    def.semantic = semantic;
    def.at = name.begin;
    out_->functions.push_back(std::move(def));
    return true;
}

// Reads one name with its optional parts in fixed order: array size, semantics and registers,
// annotations, initial value. For numbers each effect part is blanked on its own, so "float4 c :
// DIFFUSE < int n = 2; > = 1;" keeps only "float4 c" and the ";". The parameter joins the model at
// the end, so an error leaves no half-read one there.
bool Parser::Variable(const TypeInfo& type, const Token& name, bool isConst, bool isShared, std::optional<bool> rowMajor,
                      bool* wholeStatement) {
    if (parameterIndex_.count(name.text)) return Fail(name.begin, name.text + " is declared twice");
    Parameter parameter;
    parameter.name = name.text;
    parameter.parameterClass = type.parameterClass;
    parameter.type = type.type;
    parameter.rows = type.rows;
    parameter.columns = type.columns;
    if (type.matrix) parameter.parameterClass = rowMajor.value_or(rowMajorDefault_) ? PC_MATRIX_ROWS : PC_MATRIX_COLUMNS;
    if (isShared) parameter.flags |= PARAMETER_SHARED;
    if (isConst) parameter.flags |= PARAMETER_LITERAL;
    const bool effectOnly = IsTextureType(type.type) || type.type == PT_STRING;
    if (effectOnly) *wholeStatement = true;

    if (lexer_.Peek().Is('[')) {
        const Token open = lexer_.Next();
        const Token size = lexer_.Next();
        char* end = nullptr;
        // Base 0 takes decimal, hex and octal, so [0x10] has 16 elements. For a token that is no
        // number end stays null, which the next test refuses before it reads *end.
        const unsigned long count = size.kind == Token::Number ? std::strtoul(size.text.c_str(), &end, 0) : 0;
        if (!end || *end || count == 0 || count > kMaxArrayElements || !lexer_.Next().Is(']')) {
            return Fail(open.begin, "expected an array size from 1 to " + std::to_string(kMaxArrayElements));
        }
        if (lexer_.Peek().Is('[')) return Fail(lexer_.Peek().begin, "arrays of arrays are not effect parameters");
        if (IsObjectType(type.type)) return Fail(open.begin, "arrays of " + name.text + "'s type are not effect parameters");
        parameter.elements = static_cast<std::uint32_t>(count);
    }
    // Several may follow each other, as in ": WORLD : register(c0)". A register is passed over and
    // leaves the semantic alone; of two semantics the last one stays.
    while (lexer_.Peek().Is(':')) {
        const Token colon = lexer_.Next();
        const Token semantic = lexer_.Next();
        if (semantic.kind != Token::Identifier) return Fail(semantic.begin, "expected a semantic after :");
        std::size_t end = semantic.end;
        if (semantic.text == "register") {
            Token close;
            if (!Expect('(', "( after register") || !SkipBalanced('(', ')', nullptr, &close)) {
                return Fail(semantic.begin, "unfinished register");
            }
            end = close.end;
        } else {
            parameter.semantic = semantic.text;
        }
        if (!effectOnly) Blank(colon.begin, end);
    }
    if (lexer_.Peek().Is('<')) {
        const std::size_t begin = lexer_.Peek().begin;
        if (!Annotations(&parameter.annotations)) return false;
        // Annotations has just read the ">", so the position is the offset right behind it.
        if (!effectOnly) Blank(begin, lexer_.Position());
    }
    // A parameter without an initial value starts as zeros of its full size. The array size has to
    // be known by now: a float4 with 3 elements takes 48 bytes.
    const std::uint32_t bytes = ValueBytes(parameter);
    parameter.initial.assign(bytes, 0);
    if (lexer_.Peek().Is('=')) {
        const Token equals = lexer_.Next();
        const Token value = lexer_.Peek();
        if (value.kind == Token::Identifier && value.text == "sampler_state") {
            if (!IsSamplerType(type.type)) return Fail(value.begin, "only samplers take a sampler_state");
            if (!SamplerStateBlock(&parameter)) return false;
            Blank(equals.begin, lexer_.Position());
        } else if (type.type == PT_STRING) {
            const Token text = lexer_.Next();
            if (text.kind != Token::String) return Fail(text.begin, "expected a string for " + name.text);
            parameter.text = text.text;
        } else if (IsObjectType(type.type)) {
            return Fail(value.begin, name.text + " takes no initial value");
        } else {
            std::vector<double> numbers;
            std::size_t end = equals.end;
            if (!Numbers(&numbers, &end)) return false;
            // Four bytes to a number: a float4x4 with 2 elements has 128 bytes and takes 32
            // numbers.
            const std::uint32_t count = bytes / 4;
            if (!ToBytes(type.type, count, numbers, value.begin, name.text, &parameter.initial)) return false;
            // A literal keeps its value in the code, where the compiler folds it.
            if (!isConst) Blank(equals.begin, end);
        }
    }
    // Shader code names the sampler, not the texture, so the graph needs this edge to lead from
    // one to the other.
    if (IsSamplerType(type.type) && parameter.texture != kNoIndex) {
        graph_[parameter.name].push_back(out_->model.parameters[parameter.texture].name);
    }
    parameterIndex_[parameter.name] = static_cast<std::uint32_t>(out_->model.parameters.size());
    out_->model.parameters.push_back(std::move(parameter));
    return true;
}

// Expects the "<" as the next token and reads through the ">". An annotation is stored only after
// its ";" was seen. There is no array form, so the count is that of the type: 3 for a float3.
bool Parser::Annotations(std::vector<Annotation>* list) {
    lexer_.Next();  // '<'
    for (;;) {
        Token token = lexer_.Next();
        if (token.Is('>')) return true;
        if (token.kind != Token::Identifier) return Fail(token.begin, "expected an annotation type or >");
        TypeInfo type;
        if (!ParseType(token, &type)) return false;
        if (!type.known || type.matrix || (type.parameterClass == PC_OBJECT && type.type != PT_STRING)) {
            return Fail(token.begin, "annotations are strings, numbers or vectors, not " + token.text);
        }
        const Token name = lexer_.Next();
        if (name.kind != Token::Identifier) return Fail(name.begin, "expected an annotation name");
        if (!Expect('=', "= after the annotation name")) return false;
        Annotation annotation;
        annotation.name = name.text;
        annotation.parameterClass = type.parameterClass;
        annotation.type = type.type;
        annotation.rows = type.rows;
        annotation.columns = type.columns;
        if (type.type == PT_STRING) {
            const Token text = lexer_.Next();
            if (text.kind != Token::String) return Fail(text.begin, "expected a string for " + name.text);
            annotation.text = text.text;
        } else {
            std::vector<double> numbers;
            std::size_t end = 0;
            const std::size_t at = lexer_.Peek().begin;
            if (!Numbers(&numbers, &end)) return false;
            if (!ToBytes(type.type, type.rows * type.columns, numbers, at, name.text, &annotation.value)) return false;
        }
        if (!Expect(';', "; after the annotation")) return false;
        list->push_back(std::move(annotation));
    }
}

// Numbers up to a ';' or ',' outside braces and parentheses (not read):
// "1", "-2.5f", "true", "{1, 2, 3}", "float3(1, 2, 3)".
bool Parser::Numbers(std::vector<double>* values, std::size_t* end) {
    int depth = 0;
    double sign = 1;
    // The token is looked at before it is read, so the separator stays for the caller and *end
    // stops at the last token of the value. In "{1, 2}, b" the first comma is passed at depth 1
    // and the second ends the value.
    for (;;) {
        const Token token = lexer_.Peek();
        if (token.kind == Token::End) return Fail(token.begin, "expected ;");
        if (depth == 0 && (token.Is(';') || token.Is(','))) break;
        lexer_.Next();
        *end = token.end;
        if (token.Is('{') || token.Is('(')) {
            ++depth;
        } else if (token.Is('}') || token.Is(')')) {
            if (--depth < 0) return Fail(token.begin, "unbalanced " + token.text);
        } else if (token.Is(',') || token.Is('+')) {
        } else if (token.Is('-')) {
            sign = -sign;
        } else if (token.kind == Token::Identifier && (token.text == "true" || token.text == "false")) {
            values->push_back(token.text == "true" ? 1.0 : 0.0);
            sign = 1;
        } else if (token.kind == Token::Identifier && TypeOfWord(token.text).known && lexer_.Peek().Is('(')) {
        } else if (token.kind == Token::Number) {
            // Suffixes go before the conversion, "2.5f" to "2.5", because the whole text must be
            // consumed. Hex is left as it is, since F is a digit there and "0xFF" must stay 255.
            std::string digits = token.text;
            const bool hex = digits.size() > 1 && (digits[1] == 'x' || digits[1] == 'X');
            if (!hex) {
                while (!digits.empty() && std::strchr("fFhHlL", digits.back())) digits.pop_back();
            }
            char* stop = nullptr;
            const double number = hex ? static_cast<double>(std::strtoull(digits.c_str(), &stop, 16))
                                      : std::strtod(digits.c_str(), &stop);
            if (!stop || *stop || digits.empty()) return Fail(token.begin, "bad number " + token.text);
            values->push_back(sign * number);
            sign = 1;
        } else {
            return Fail(token.begin, "expected a number, not " + token.text);
        }
    }
    if (depth != 0) return Fail(lexer_.Peek().begin, "unbalanced braces");
    return true;
}

// Turns the numbers into 4-byte words in the packed layout. One number fills every place, so
// "float3 v = 1;" gives 1, 1, 1; otherwise the list must have exactly count entries, and 2 numbers
// for a float3 are an error, as is an empty list.
bool Parser::ToBytes(ParameterType type, std::uint32_t count, const std::vector<double>& values, std::size_t at,
                     const std::string& name, std::vector<std::uint8_t>* bytes) {
    if (values.empty() || (values.size() != 1 && values.size() != count)) {
        return Fail(at, name + " needs " + std::to_string(count) + " values, not " + std::to_string(values.size()));
    }
    bytes->assign(std::size_t{count} * 4, 0);
    for (std::uint32_t i = 0; i < count; ++i) {
        const double value = values.size() == 1 ? values[0] : values[i];
        std::uint32_t word = 0;
        if (type == PT_FLOAT) {
            const float f = static_cast<float>(value);
            std::memcpy(&word, &f, 4);
        } else if (type == PT_BOOL) {
            word = value != 0 ? 1 : 0;
        } else {
            // Integers may be written signed or unsigned, hence the range from -2^31 to 2^32 - 1.
            // It is checked before the casts, which are undefined outside of it. A negative value
            // goes through the signed type to get its two's complement bits, -1 becoming
            // 0xFFFFFFFF.
            if (!(value >= -2147483648.0 && value <= 4294967295.0)) return Fail(at, "a value of " + name + " is out of range");
            word = value < 0 ? static_cast<std::uint32_t>(static_cast<std::int32_t>(value)) : static_cast<std::uint32_t>(value);
        }
        std::memcpy(bytes->data() + std::size_t{i} * 4, &word, 4);
    }
    return true;
}

// Looks up a parameter that must stand earlier in the text. With texture set it must have a
// texture type; otherwise it must be one bool, int or float, not a vector or array, because a
// state takes a single word.
bool Parser::ParameterRef(const Token& name, bool texture, std::uint32_t* index) {
    const auto found = parameterIndex_.find(name.text);
    if (found == parameterIndex_.end()) return Fail(name.begin, name.text + " is no parameter declared before");
    const Parameter& parameter = out_->model.parameters[found->second];
    if (texture ? !IsTextureType(parameter.type)
                : parameter.parameterClass != PC_SCALAR || parameter.elements != 0 ||
                      !(parameter.type == PT_BOOL || parameter.type == PT_INT || parameter.type == PT_FLOAT)) {
        return Fail(name.begin, name.text + (texture ? " is no texture" : " is no scalar a state can take"));
    }
    *index = found->second;
    return true;
}

// The value of a state up to its ';' (not read): a name of the state's
// kind, a number, or a parameter as "<name>", "(name)" or "name".
bool Parser::StateValue(ValueKind kind, StateSetting* setting, const std::string& state) {
    // All tokens up to the ";" are collected first, because the form depends on their number: one
    // token, three with brackets round a name, two with a minus, or a list of flags.
    std::vector<Token> tokens;
    for (Token token = lexer_.Peek(); !token.Is(';'); token = lexer_.Peek()) {
        if (token.kind == Token::End) return Fail(token.begin, "expected ; after " + state);
        tokens.push_back(lexer_.Next());
    }
    if (tokens.empty()) return Fail(lexer_.Peek().begin, "expected a value for " + state);
    const std::size_t at = tokens[0].begin;
    const std::string text = Text(tokens.front().begin, tokens.back().end);
    setting->floatValue = kind == ValueKind::Float;
    const bool wrapped = tokens.size() == 3 && tokens[1].kind == Token::Identifier &&
                         ((tokens[0].Is('<') && tokens[2].Is('>')) || (tokens[0].Is('(') && tokens[2].Is(')')));
    const Token* const single = wrapped ? &tokens[1] : tokens.size() == 1 ? &tokens[0] : nullptr;
    std::uint32_t named = 0;
    // A bare word is a value name first and a parameter second, so a parameter called like a value
    // of this kind can be reached only in brackets. A bracketed name that is no parameter goes on
    // to be tried as a value name.
    if (single && single->kind == Token::Identifier && (wrapped || !FindValueName(kind, single->text, &named)) &&
        parameterIndex_.count(single->text)) {
        return ParameterRef(*single, false, &setting->parameter);
    }
    // Names stand at the even places and "|" at the odd ones; two names with the bits 1 and 4 give
    // the mask 5. A mask written as a number goes on to the number branch.
    if (kind == ValueKind::ColorWrite && tokens[0].kind == Token::Identifier) {
        std::uint32_t mask = 0;
        for (std::size_t i = 0; i < tokens.size(); i += 2) {
            std::uint32_t bit = 0;
            if (!FindValueName(kind, tokens[i].text, &bit) || (i + 1 < tokens.size() && !tokens[i + 1].Is('|'))) {
                return Fail(at, "bad value " + text + " for " + state);
            }
            mask |= bit;
        }
        setting->value = mask;
        return true;
    }
    if (single && single->kind == Token::Identifier) {
        if (FindValueName(kind, single->text, &setting->value)) return true;
        if (kind == ValueKind::Bool && (single->text == "true" || single->text == "false")) {
            setting->value = single->text == "true";
            return true;
        }
        return Fail(at, "bad value " + text + " for " + state);
    }
    const bool negative = tokens.size() == 2 && tokens[0].Is('-');
    const Token& number = tokens.back();
    if ((tokens.size() != 1 && !negative) || number.kind != Token::Number) return Fail(at, "bad value " + text + " for " + state);
    std::string digits = number.text;
    char* stop = nullptr;
    if (kind == ValueKind::Float) {
        while (!digits.empty() && std::strchr("fFhH", digits.back())) digits.pop_back();
        const float value = std::strtof(digits.c_str(), &stop) * (negative ? -1.0f : 1.0f);
        if (!stop || *stop) return Fail(at, "bad value " + text + " for " + state);
        // The state word holds the float's bits, not a rounded integer: -0.5 is stored as
        // 0xBF000000.
        std::memcpy(&setting->value, &value, 4);
        return true;
    }
    // Base 0 accepts hex and octal too. A minus gives the two's complement, so "-1" is stored as
    // 0xFFFFFFFF. A fraction such as "1.5" leaves text behind the digits and is refused.
    const unsigned long long value = std::strtoull(digits.c_str(), &stop, 0);
    if (!stop || *stop || value > 0xFFFFFFFFull) return Fail(at, "bad value " + text + " for " + state);
    setting->value = negative ? static_cast<std::uint32_t>(-static_cast<std::int64_t>(value)) : static_cast<std::uint32_t>(value);
    return true;
}

// Starts with sampler_state still unread, as Variable only peeked at it, and reads through the
// closing brace. A later Texture replaces an earlier one; other states are appended in the order
// written.
bool Parser::SamplerStateBlock(Parameter* parameter) {
    lexer_.Next();  // sampler_state
    if (!Expect('{', "{ after sampler_state")) return false;
    std::vector<std::string>& identifiers = graph_[parameter->name];
    for (;;) {
        const Token name = lexer_.Next();
        if (name.Is('}')) return true;
        if (name.kind != Token::Identifier) return Fail(name.begin, "expected a sampler state or }");
        if (!Expect('=', ("= after " + name.text).c_str())) return false;
        if (SameWord(name.text, "Texture")) {
            Token texture = lexer_.Next();
            const bool wrapped = texture.Is('<') || texture.Is('(');
            const char close = texture.Is('<') ? '>' : ')';
            if (wrapped) texture = lexer_.Next();
            if (texture.kind != Token::Identifier) return Fail(texture.begin, "expected a texture for " + parameter->name);
            if (!ParameterRef(texture, true, &parameter->texture)) return false;
            if (wrapped && !Expect(close, "the end of the texture")) return false;
        } else {
            const StateInfo* const info = FindSamplerState(name.text);
            if (!info) return Fail(name.begin, "unknown sampler state " + name.text);
            StateSetting setting;
            setting.state = info->state;
            if (!StateValue(info->kind, &setting, name.text)) return false;
            if (setting.parameter != kNoIndex) identifiers.push_back(out_->model.parameters[setting.parameter].name);
            parameter->samplerStates.push_back(setting);
        }
        if (!Expect(';', ("; after " + name.text).c_str())) return false;
    }
}

bool Parser::Technique(const Token& keyword) {
    // The qualifier is needed because the method of the same name hides the type inside the class.
    fx::Technique technique;
    if (lexer_.Peek().kind == Token::Identifier) technique.name = lexer_.Next().text;
    if (lexer_.Peek().Is('<') && !Annotations(&technique.annotations)) return false;
    if (!Expect('{', ("{ after technique " + technique.name).c_str())) return false;
    for (;;) {
        const Token token = lexer_.Next();
        if (token.Is('}')) {
            // From the keyword to the closing brace, so nothing of the technique is left in the
            // shader code.
            Blank(keyword.begin, token.end);
            out_->model.techniques.push_back(std::move(technique));
            return true;
        }
        if (!SameWord(token.text, "pass")) return Fail(token.begin, "expected pass or }");
        Pass pass;
        if (!ParsePass(&pass)) return false;
        technique.passes.push_back(std::move(pass));
    }
}

// Sorts each assignment by its name and by whether a unit index is given. The order of the tests
// matters, since "Texture" with an index would otherwise go to the sampler state lookup. The
// branches leave the ";" unread for the check at the end of the loop.
bool Parser::ParsePass(Pass* pass) {
    if (lexer_.Peek().kind == Token::Identifier) pass->name = lexer_.Next().text;
    if (lexer_.Peek().Is('<') && !Annotations(&pass->annotations)) return false;
    if (!Expect('{', "{ after pass")) return false;
    for (;;) {
        const Token name = lexer_.Next();
        if (name.Is('}')) return true;
        if (name.kind != Token::Identifier) return Fail(name.begin, "expected a pass state or }");
        std::optional<std::uint32_t> unit;
        if (lexer_.Peek().Is('[')) {
            lexer_.Next();
            const Token index = lexer_.Next();
            char* end = nullptr;
            const unsigned long value = index.kind == Token::Number ? std::strtoul(index.text.c_str(), &end, 0) : kSamplerCount;
            if (!end || *end || value >= kSamplerCount || !lexer_.Next().Is(']')) {
                return Fail(index.begin, "expected a sampler index from 0 to " + std::to_string(kSamplerCount - 1));
            }
            unit = static_cast<std::uint32_t>(value);
        }
        if (!Expect('=', ("= after " + name.text).c_str())) return false;
        const bool vertex = SameWord(name.text, "VertexShader");
        if (!unit && (vertex || SameWord(name.text, "PixelShader"))) {
            if (!Compile(vertex ? &pass->vertexShader : &pass->pixelShader, vertex)) return false;
        } else if (unit && SameWord(name.text, "Texture")) {
            Token texture = lexer_.Next();
            const bool wrapped = texture.Is('<') || texture.Is('(');
            const char close = texture.Is('<') ? '>' : ')';
            if (wrapped) texture = lexer_.Next();
            UnitSetting setting;
            setting.unit = *unit;
            if (texture.kind != Token::Identifier || !ParameterRef(texture, true, &setting.setting.parameter)) {
                // ParameterRef has reported its own error, with the name in it; calling Fail again
                // would replace that message.
                return texture.kind == Token::Identifier ? false : Fail(texture.begin, "expected a texture");
            }
            if (wrapped && !Expect(close, "the end of the texture")) return false;
            pass->textures.push_back(setting);
        } else if (unit) {
            const StateInfo* const info = FindSamplerState(name.text);
            if (!info) return Fail(name.begin, "unknown sampler state " + name.text);
            UnitSetting setting;
            setting.unit = *unit;
            setting.setting.state = info->state;
            if (!StateValue(info->kind, &setting.setting, name.text)) return false;
            pass->samplerStates.push_back(setting);
        } else {
            const StateInfo* const info = FindRenderState(name.text);
            if (!info) return Fail(name.begin, "unknown state " + name.text);
            StateSetting setting;
            setting.state = info->state;
            if (!StateValue(info->kind, &setting, name.text)) return false;
            pass->states.push_back(setting);
        }
        if (!Expect(';', ("; after " + name.text).c_str())) return false;
    }
}

// Reads the right side of a shader assignment, up to the ")" of the entry call. "null" leaves the
// call with present unset. The arguments are kept as text, which BuildShaderSource pastes into the
// wrapper.
bool Parser::Compile(ShaderCall* call, bool vertexStage) {
    const Token compile = lexer_.Next();
    if (compile.kind == Token::Identifier && SameWord(compile.text, "null")) return true;
    if (compile.text != "compile") return Fail(compile.begin, "expected compile");
    const Token profile = lexer_.Next();
    const Token entry = lexer_.Next();
    const Token open = lexer_.Next();
    if (profile.kind != Token::Identifier || entry.kind != Token::Identifier || !open.Is('(')) {
        return Fail(profile.begin, "expected a profile and an entry call");
    }
    call->version = ProfileVersion(profile.text, vertexStage);
    if (!call->version) return Fail(profile.begin, "unknown " + std::string(vertexStage ? "vertex" : "pixel") + " shader profile " + profile.text);
    call->present = true;
    call->profile = profile.text;
    call->entry = entry.text;
    source_.Position(profile.begin, &call->line, &call->column);
    int depth = 0;
    std::size_t argumentBegin = std::string::npos, argumentEnd = 0;
    for (;;) {
        const Token token = lexer_.Next();
        if (token.kind == Token::End) return Fail(open.begin, "unfinished compile call");
        // A comma or ")" counts only outside inner parentheses. For "(1.0, float2(1, 2))" the
        // comma after 1.0 ends the first argument, the one inside float2 lies at depth 1 and is
        // kept, and the last ")" ends the second argument as "float2(1, 2)".
        const bool boundary = depth == 0 && (token.Is(')') || token.Is(','));
        if (boundary) {
            // npos means that no token of the current argument was read yet, which lets "()" pass
            // with no arguments but refuses a comma with nothing before it.
            if (argumentBegin != std::string::npos) call->arguments.push_back(Text(argumentBegin, argumentEnd));
            else if (token.Is(',')) return Fail(token.begin, "expected an argument");
            argumentBegin = std::string::npos;
            if (token.Is(')')) return true;
            continue;
        }
        if (token.Is('(')) ++depth;
        if (token.Is(')')) --depth;
        if (argumentBegin == std::string::npos) argumentBegin = token.begin;
        argumentEnd = token.end;
    }
}

std::string Parser::ApplyEdits() const {
    std::string code = source_.text;
    std::vector<Edit> edits = edits_;
    // Works from the back of the text to the front, because "sampler" to "sampler2D" moves what
    // follows by two places, and only offsets further to the front stay valid.
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.begin > b.begin; });
    std::size_t limit = code.size();
    for (const Edit& edit : edits) {
        const std::size_t end = std::min(edit.end, limit);
        if (edit.begin >= end) continue;
        if (edit.replacement) {
            code.replace(edit.begin, end - edit.begin, *edit.replacement);
        } else {
            for (std::size_t i = edit.begin; i < end; ++i) {
                // Line breaks stay, so a line of the code has the same number as in the source
                // text and compiler messages can be traced back.
                if (code[i] != '\n') code[i] = ' ';
            }
        }
        limit = edit.begin;
    }
    return code;
}

// The POSITION output of a vertex shader is SV_Position to the compiler.
std::string RenamePositionSemantic(std::string text) {
    // Looks at the word behind each colon. Exact words only, in any case: "POSITION" and
    // "POSITION0" are renamed, "POSITION1" is kept. The search resumes just behind the colon,
    // which a replacement does not move.
    for (std::size_t at = text.find(':'); at != std::string::npos; at = text.find(':', at + 1)) {
        std::size_t word = at + 1;
        while (word < text.size() && std::isspace(static_cast<unsigned char>(text[word]))) ++word;
        std::size_t end = word;
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
        const std::string semantic = text.substr(word, end - word);
        if (SameWord(semantic, "POSITION") || SameWord(semantic, "POSITION0")) text.replace(word, end - word, "SV_Position");
    }
    return text;
}

// Splits at commas outside brackets of all three kinds, so "float3 a = float3(1, 2, 3),
// vector<float, 4> b" gives two parts. An empty list gives none, since the last part is added only
// when something is in it.
std::vector<std::string> SplitParameters(const std::string& list) {
    std::vector<std::string> parts;
    int depth = 0;
    std::string current;
    for (const char c : list) {
        if (c == '(' || c == '[' || c == '<') ++depth;
        if (c == ')' || c == ']' || c == '>') --depth;
        if (c == ',' && depth == 0) {
            parts.push_back(Trim(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!Trim(current).empty()) parts.push_back(Trim(current));
    return parts;
}

// The declared name of a function parameter: the last word before its
// semantic or default value.
std::string ParameterName(const std::string& parameter) {
    std::size_t end = parameter.find_first_of(":=");
    if (end == std::string::npos) end = parameter.size();
    std::string head = Trim(parameter.substr(0, end));
    // An array size stands behind the name: "float4 p[4] : TEXCOORD0" is cut to "float4 p[4]",
    // then to "float4 p", and the last word is p.
    if (!head.empty() && head.back() == ']') head = Trim(head.substr(0, head.rfind('[')));
    std::size_t begin = head.size();
    while (begin > 0 && (std::isalnum(static_cast<unsigned char>(head[begin - 1])) || head[begin - 1] == '_')) --begin;
    return head.substr(begin);
}

bool StartsWithWord(const std::string& text, const char* word) {
    const std::size_t length = std::strlen(word);
    return text.size() > length && text.compare(0, length, word) == 0 && std::isspace(static_cast<unsigned char>(text[length]));
}

std::size_t UniformCount(const FunctionDef& def) {
    std::size_t count = 0;
    for (const std::string& parameter : SplitParameters(def.parameters)) count += StartsWithWord(parameter, "uniform");
    return count;
}

// Accepts a hit only where no letter, digit or underscore touches it on either side; "struct" is
// not found in "mystruct" or "structure". After a refused hit the search goes on one character
// further.
std::size_t FindWord(const std::string& text, const std::string& word, std::size_t from = 0) {
    for (std::size_t at = text.find(word, from); at != std::string::npos; at = text.find(word, at + 1)) {
        const bool before = at == 0 || !(std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_');
        const std::size_t after = at + word.size();
        const bool behind = after >= text.size() || !(std::isalnum(static_cast<unsigned char>(text[after])) || text[after] == '_');
        if (before && behind) return at;
    }
    return std::string::npos;
}

}  // namespace

bool ParseEffect(const void* data, std::size_t size, IInclude* include, ParsedEffect* effect, std::string* error) {
    *effect = ParsedEffect();
    if (!Preprocess(static_cast<const char*>(data), size, include, &effect->source, error)) return false;
    Parser parser(effect, error);
    return parser.Run();
}

// Makes the full source for one shader; code is a copy, so the shared text stays as it is for
// other shaders. With "PS(2.0)" as the call and "float4 PS(float2 uv : TEXCOORD0, uniform float k)
// : COLOR0" as the entry, the wrapper is "float4 qv_entry(float2 uv : TEXCOORD0) : COLOR0", and it
// returns "PS(uv, (2.0))".
bool BuildShaderSource(const ParsedEffect& effect, const ShaderCall& call, bool vertexStage, std::string* hlsl,
                       std::string* error) {
    const std::string where = effect.source.WhereLine(call.line, call.column);
    const FunctionDef* def = nullptr;
    std::size_t candidates = 0;
    for (const FunctionDef& candidate : effect.functions) {
        if (candidate.name != call.entry) continue;
        ++candidates;
        // The first function of the name is taken until one fits the number of arguments. With
        // overloads of 0 and 2 uniforms and a call with 2 arguments the second is chosen.
        if (!def || UniformCount(candidate) == call.arguments.size()) def = &candidate;
    }
    if (!def) return *error = where + "entry " + call.entry + " not found", false;
    // With a single candidate a wrong count is left to the checks below, which can say whether
    // there are too few or too many.
    if (candidates > 1 && UniformCount(*def) != call.arguments.size()) {
        return *error = where + "no " + call.entry + " takes " + std::to_string(call.arguments.size()) + " arguments", false;
    }
    std::string code = effect.code;
    std::vector<std::string> wrapperParameters, arguments;
    std::size_t literal = 0;
    for (const std::string& parameter : SplitParameters(def->parameters)) {
        if (StartsWithWord(parameter, "uniform")) {
            if (literal >= call.arguments.size()) return *error = where + "too few arguments for " + call.entry, false;
            arguments.push_back("(" + call.arguments[literal++] + ")");
            continue;
        }
        const bool output = StartsWithWord(parameter, "out") || StartsWithWord(parameter, "inout");
        // Only what a vertex shader writes is renamed. An input marked POSITION keeps its
        // semantic, and so do all parameters of a pixel shader.
        wrapperParameters.push_back(vertexStage && output ? RenamePositionSemantic(parameter) : parameter);
        arguments.push_back(ParameterName(parameter));
    }
    if (literal != call.arguments.size()) return *error = where + "too many arguments for " + call.entry, false;
    std::string returnSemantic = def->semantic;
    if (vertexStage) {
        returnSemantic = RenamePositionSemantic(returnSemantic);
        // The POSITION member of the structure the entry returns.
        std::string returnType = def->returnType;
        const std::size_t space = returnType.find_last_of(" \t");
        if (space != std::string::npos) returnType = returnType.substr(space + 1);
        for (std::size_t at = FindWord(code, "struct"); at != std::string::npos; at = FindWord(code, "struct", at + 1)) {
            const std::size_t name = code.find_first_not_of(" \t\r\n", at + 6);
            // The compare alone would accept a longer name that begins the same way, such as
            // VSOutput for VSOut; FindWord returns this place only when the word ends there.
            if (name == std::string::npos || code.compare(name, returnType.size(), returnType) != 0 ||
                FindWord(code, returnType, name) != name) {
                continue;
            }
            // The first closing brace ends the member list. If the return type is no structure,
            // such as float4, no name matches and the code stays as it is.
            const std::size_t end = code.find('}', name);
            if (end == std::string::npos) break;
            code.replace(name, end - name, RenamePositionSemantic(code.substr(name, end - name)));
            break;
        }
    }
    std::string wrapper = "\n" + def->returnType + " qv_entry(";
    for (std::size_t i = 0; i < wrapperParameters.size(); ++i) wrapper += (i ? ", " : "") + wrapperParameters[i];
    // A void entry gives its results through out parameters, which the wrapper passes on by name,
    // so it has nothing to return.
    wrapper += ") " + returnSemantic + "\n{\n    " + (def->returnType == "void" ? "" : "return ") + call.entry + "(";
    for (std::size_t i = 0; i < arguments.size(); ++i) wrapper += (i ? ", " : "") + arguments[i];
    wrapper += ");\n}\n";
    *hlsl = code + wrapper;
    return true;
}

}  // namespace gfx::fx
