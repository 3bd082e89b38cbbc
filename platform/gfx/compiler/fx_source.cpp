/*
 * Parses effect text by recursive descent and later assembles HLSL from what was kept. ParseEffect
 * hands one Lexer by reference down through ParseTechnique and ParsePass to ParseCompile; each
 * returns with the lexer just past its closing token, and that position tells ParseEffect how much
 * to blank. Blanking keeps the length of the code, so offsets taken in the original text stay
 * valid in it. The first error stops the parse with false and leaves the outputs partly filled.
 * BuildShaderSource needs a successfully parsed EffectSource and finds its way through the code by
 * character searches rather than tokens.
 */
#include "platform/gfx/compiler/fx_source.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace gfx::fx {

namespace {

// A token covers the half-open range from begin to end in the source text. A default token is End
// with empty text, so comparing its text with a bracket or keyword fails without a separate test
// for the end.
struct Token {
    enum Kind { End, Identifier, Number, String, Symbol } kind = End;
    std::string text;
    std::size_t begin = 0, end = 0;
};

// Tokens of effect text, skipping whitespace, comments and preprocessor lines.
class Lexer {
public:
    // The text is held by reference and must outlive the lexer.
    explicit Lexer(const std::string& text) : text_(text) {}

    // A number takes in letters and dots as well, so 0x1F and 1.5f are one token each. A sign is a
    // symbol of its own: -0.5 comes out as "-" and "0.5", and 1e-3 as "1e", "-" and "3". Callers
    // that need the whole value join the pieces again.
    Token Next() {
        SkipSpace();
        Token token;
        token.begin = position_;
        if (position_ >= text_.size()) {
            token.end = position_;
            return token;
        }
        const char c = text_[position_];
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            while (position_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[position_])) || text_[position_] == '_')) ++position_;
            token.kind = Token::Identifier;
        } else if (std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && position_ + 1 < text_.size() && std::isdigit(static_cast<unsigned char>(text_[position_ + 1])))) {
            while (position_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[position_])) || text_[position_] == '.')) ++position_;
            token.kind = Token::Number;
        } else if (c == '"') {
            ++position_;
            while (position_ < text_.size() && text_[position_] != '"' && text_[position_] != '\n') ++position_;
            // The quotes stay in the token's text. A string left open ends before the newline, so
            // it cannot swallow the following lines.
            if (position_ < text_.size() && text_[position_] == '"') ++position_;
            token.kind = Token::String;
        } else {
            ++position_;
            token.kind = Token::Symbol;
        }
        token.end = position_;
        token.text = text_.substr(token.begin, token.end - token.begin);
        return token;
    }

    // Restoring the position is enough to undo Next, because the lexer keeps no other changing
    // state.
    Token Peek() {
        const std::size_t saved = position_;
        Token token = Next();
        position_ = saved;
        return token;
    }

    std::size_t Position() const { return position_; }

private:
    void SkipSpace() {
        // The flag is worked out from the preceding character rather than stored between calls.
        // Spaces and comments leave it set, so an indented # still starts a preprocessor line,
        // while a # after a token on the same line is returned as a symbol. Line comments and
        // preprocessor lines stop at their newline, which then sets the flag for the next line.
        bool lineStart = position_ == 0 || text_[position_ - 1] == '\n';
        while (position_ < text_.size()) {
            const char c = text_[position_];
            if (c == '\n') {
                lineStart = true;
                ++position_;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++position_;
            } else if (c == '/' && position_ + 1 < text_.size() && text_[position_ + 1] == '/') {
                while (position_ < text_.size() && text_[position_] != '\n') ++position_;
            } else if (c == '/' && position_ + 1 < text_.size() && text_[position_ + 1] == '*') {
                const std::size_t close = text_.find("*/", position_ + 2);
                position_ = close == std::string::npos ? text_.size() : close + 2;
            } else if (c == '#' && lineStart) {
                while (position_ < text_.size() && text_[position_] != '\n') ++position_;
            } else {
                break;
            }
        }
    }

    const std::string& text_;
    std::size_t position_ = 0;
};

// Turns an offset into a position counted from 1, with a tab as one column. In "ab\ncd" offset 4
// is the d and gives "(2,2): ". An offset at or past the end gives the position after the last
// character, which suits errors about text that stops too soon.
std::string Where(const std::string& text, std::size_t offset) {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "(" + std::to_string(line) + "," + std::to_string(column) + "): ";
}

// Overwrites the range with spaces instead of erasing it. Newlines stay, so neither line numbers
// nor the offsets of later text move.
void Blank(std::string& code, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end && i < code.size(); ++i) {
        if (code[i] != '\n') code[i] = ' ';
    }
}

// Compares without regard to case. Both strings must hold at least length characters; the callers
// check this first.
bool SameLetters(const char* a, const char* b, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

// The length test comes first, so a mere prefix does not match and SameLetters stays inside both
// strings.
bool Equal(const std::string& a, const char* b) {
    return a.size() == std::strlen(b) && SameLetters(a.c_str(), b, a.size());
}

// Skips a balanced group that starts at the current token (already read).
bool SkipBalanced(Lexer& lexer, char open, char close) {
    // The opening bracket has been read, hence depth 1. Just symbol tokens count, so a bracket
    // inside a quoted string or a comment does not disturb the balance. On success the lexer
    // stands after the matching close.
    int depth = 1;
    for (;;) {
        const Token token = lexer.Next();
        if (token.kind == Token::End) return false;
        if (token.kind == Token::Symbol && token.text[0] == open) ++depth;
        if (token.kind == Token::Symbol && token.text[0] == close && --depth == 0) return true;
    }
}

// Decides how ParseValue reads a state's value: the first three kinds are parsed as text, the
// others are looked up by name in kValues.
enum class ValueKind { Bool, Integer, Float, Cull, Fill, Compare, Blend, BlendOp, StencilOp };

struct StateName {
    const char* name;
    RenderState state;
    ValueKind kind;
};

// The states a pass may set, besides the two shader assignments that ParsePass handles itself. A
// name missing here is reported as an unknown state, so supporting another one takes a row with
// the kind that fits its value.
constexpr StateName kStates[] = {
    {"ZEnable", RS_ZENABLE, ValueKind::Bool},
    {"ZWriteEnable", RS_ZWRITEENABLE, ValueKind::Bool},
    {"ZFunc", RS_ZFUNC, ValueKind::Compare},
    {"CullMode", RS_CULLMODE, ValueKind::Cull},
    {"FillMode", RS_FILLMODE, ValueKind::Fill},
    {"AlphaBlendEnable", RS_ALPHABLENDENABLE, ValueKind::Bool},
    {"SrcBlend", RS_SRCBLEND, ValueKind::Blend},
    {"DestBlend", RS_DESTBLEND, ValueKind::Blend},
    {"BlendOp", RS_BLENDOP, ValueKind::BlendOp},
    {"SeparateAlphaBlendEnable", RS_SEPARATEALPHABLENDENABLE, ValueKind::Bool},
    {"SrcBlendAlpha", RS_SRCBLENDALPHA, ValueKind::Blend},
    {"DestBlendAlpha", RS_DESTBLENDALPHA, ValueKind::Blend},
    {"BlendOpAlpha", RS_BLENDOPALPHA, ValueKind::BlendOp},
    {"AlphaTestEnable", RS_ALPHATESTENABLE, ValueKind::Bool},
    {"AlphaRef", RS_ALPHAREF, ValueKind::Integer},
    {"AlphaFunc", RS_ALPHAFUNC, ValueKind::Compare},
    {"StencilEnable", RS_STENCILENABLE, ValueKind::Bool},
    {"StencilFunc", RS_STENCILFUNC, ValueKind::Compare},
    {"StencilRef", RS_STENCILREF, ValueKind::Integer},
    {"StencilMask", RS_STENCILMASK, ValueKind::Integer},
    {"StencilWriteMask", RS_STENCILWRITEMASK, ValueKind::Integer},
    {"StencilFail", RS_STENCILFAIL, ValueKind::StencilOp},
    {"StencilZFail", RS_STENCILZFAIL, ValueKind::StencilOp},
    {"StencilPass", RS_STENCILPASS, ValueKind::StencilOp},
    {"TwoSidedStencilMode", RS_TWOSIDEDSTENCILMODE, ValueKind::Bool},
    {"CCW_StencilFail", RS_CCW_STENCILFAIL, ValueKind::StencilOp},
    {"CCW_StencilZFail", RS_CCW_STENCILZFAIL, ValueKind::StencilOp},
    {"CCW_StencilPass", RS_CCW_STENCILPASS, ValueKind::StencilOp},
    {"CCW_StencilFunc", RS_CCW_STENCILFUNC, ValueKind::Compare},
    {"ColorWriteEnable", RS_COLORWRITEENABLE, ValueKind::Integer},
    {"ScissorTestEnable", RS_SCISSORTESTENABLE, ValueKind::Bool},
    {"DepthBias", RS_DEPTHBIAS, ValueKind::Float},
    {"SlopeScaleDepthBias", RS_SLOPESCALEDEPTHBIAS, ValueKind::Float},
};

struct ValueName {
    ValueKind kind;
    const char* name;
    std::uint32_t value;
};

// The kind is part of the key, because names repeat between kinds: "Zero" is both a blend factor
// and a stencil operation, and "None" would mean nothing without the state it is assigned to.
constexpr ValueName kValues[] = {
    {ValueKind::Cull, "None", CULL_NONE}, {ValueKind::Cull, "CW", CULL_CW}, {ValueKind::Cull, "CCW", CULL_CCW},
    {ValueKind::Fill, "Point", FILL_POINT}, {ValueKind::Fill, "Wireframe", FILL_WIREFRAME}, {ValueKind::Fill, "Solid", FILL_SOLID},
    {ValueKind::Compare, "Never", CMP_NEVER}, {ValueKind::Compare, "Less", CMP_LESS}, {ValueKind::Compare, "Equal", CMP_EQUAL},
    {ValueKind::Compare, "LessEqual", CMP_LESSEQUAL}, {ValueKind::Compare, "Greater", CMP_GREATER},
    {ValueKind::Compare, "NotEqual", CMP_NOTEQUAL}, {ValueKind::Compare, "GreaterEqual", CMP_GREATEREQUAL},
    {ValueKind::Compare, "Always", CMP_ALWAYS},
    {ValueKind::Blend, "Zero", BLEND_ZERO}, {ValueKind::Blend, "One", BLEND_ONE}, {ValueKind::Blend, "SrcColor", BLEND_SRCCOLOR},
    {ValueKind::Blend, "InvSrcColor", BLEND_INVSRCCOLOR}, {ValueKind::Blend, "SrcAlpha", BLEND_SRCALPHA},
    {ValueKind::Blend, "InvSrcAlpha", BLEND_INVSRCALPHA}, {ValueKind::Blend, "DestAlpha", BLEND_DESTALPHA},
    {ValueKind::Blend, "InvDestAlpha", BLEND_INVDESTALPHA}, {ValueKind::Blend, "DestColor", BLEND_DESTCOLOR},
    {ValueKind::Blend, "InvDestColor", BLEND_INVDESTCOLOR}, {ValueKind::Blend, "SrcAlphaSat", BLEND_SRCALPHASAT},
    {ValueKind::Blend, "BlendFactor", BLEND_BLENDFACTOR}, {ValueKind::Blend, "InvBlendFactor", BLEND_INVBLENDFACTOR},
    {ValueKind::BlendOp, "Add", BLENDOP_ADD}, {ValueKind::BlendOp, "Subtract", BLENDOP_SUBTRACT},
    {ValueKind::BlendOp, "RevSubtract", BLENDOP_REVSUBTRACT}, {ValueKind::BlendOp, "Min", BLENDOP_MIN},
    {ValueKind::BlendOp, "Max", BLENDOP_MAX},
    {ValueKind::StencilOp, "Keep", STENCILOP_KEEP}, {ValueKind::StencilOp, "Zero", STENCILOP_ZERO},
    {ValueKind::StencilOp, "Replace", STENCILOP_REPLACE}, {ValueKind::StencilOp, "IncrSat", STENCILOP_INCRSAT},
    {ValueKind::StencilOp, "DecrSat", STENCILOP_DECRSAT}, {ValueKind::StencilOp, "Invert", STENCILOP_INVERT},
    {ValueKind::StencilOp, "Incr", STENCILOP_INCR}, {ValueKind::StencilOp, "Decr", STENCILOP_DECR},
};

// Converts the value text of one state to the 32 bits stored in PassState. The whole text has to
// be understood; trailing characters make it fail, and the caller then reports the state and the
// text.
bool ParseValue(ValueKind kind, const std::string& text, std::uint32_t* value) {
    if (kind == ValueKind::Bool) {
        if (Equal(text, "true") || text == "1") return *value = 1, true;
        if (Equal(text, "false") || text == "0") return *value = 0, true;
        return false;
    }
    if (kind == ValueKind::Integer) {
        char* end = nullptr;
        // Base 0 lets the prefix choose the base: "255" and "0xFF" both give 255, while "010" is
        // octal and gives 8.
        const unsigned long parsed = std::strtoul(text.c_str(), &end, 0);
        if (!end || *end) return false;
        *value = static_cast<std::uint32_t>(parsed);
        return true;
    }
    if (kind == ValueKind::Float) {
        char* end = nullptr;
        const float parsed = std::strtof(text.c_str(), &end);
        // One f suffix may follow the number and nothing after it. For "1.0f" strtof stops at the
        // f, end[1] is the terminator, and the value is accepted.
        if (!end || (*end && !((*end == 'f' || *end == 'F') && !end[1]))) return false;
        // The float's bit pattern is stored, not its value converted to an integer: 1.0 becomes
        // 0x3F800000. Whoever reads the state has to reinterpret the bits in the same way.
        std::memcpy(value, &parsed, 4);
        return true;
    }
    for (const ValueName& name : kValues) {
        if (name.kind == kind && Equal(text, name.name)) return *value = name.value, true;
    }
    return false;
}

// "VertexShader = compile vs_3_0 VSMain(1.0, 2);" from after the '='.
bool ParseCompile(Lexer& lexer, const std::string& text, ShaderCall* call, std::string* error) {
    const Token compile = lexer.Next();
    if (!Equal(compile.text, "compile")) return *error = Where(text, compile.begin) + "expected compile", false;
    const Token profile = lexer.Next();
    const Token entry = lexer.Next();
    const Token open = lexer.Next();
    // All three tokens are read before any is checked, so an error in any of them is reported at
    // the profile.
    if (profile.kind != Token::Identifier || entry.kind != Token::Identifier || open.text != "(") {
        return *error = Where(text, profile.begin) + "expected a profile and an entry call", false;
    }
    call->profile = profile.text;
    call->entry = entry.text;
    call->present = true;
    // Tokens are joined without spaces, which puts a signed literal back together: "-" and "1.5"
    // become "-1.5". Arguments are flat literals, since nesting is not tracked and the first )
    // ends the list.
    std::string argument;
    for (;;) {
        const Token token = lexer.Next();
        if (token.kind == Token::End) return *error = Where(text, token.begin) + "unfinished compile call", false;
        if (token.text == ")" || token.text == ",") {
            // An empty list "()" adds no argument, which is what an entry without uniform
            // parameters needs.
            if (!argument.empty()) call->literalArguments.push_back(argument);
            argument.clear();
            if (token.text == ")") break;
            continue;
        }
        argument += token.text;
    }
    // The semicolon is consumed here, so ParsePass can go straight on to the next state.
    const Token semicolon = lexer.Next();
    if (semicolon.text != ";") return *error = Where(text, semicolon.begin) + "expected ;", false;
    return true;
}

// Reads from after the word pass up to and including the closing brace. States are appended in
// source order, and a state set twice appears twice.
bool ParsePass(Lexer& lexer, const std::string& text, Pass* pass, std::string* error) {
    const Token name = lexer.Next();
    if (name.kind == Token::Identifier) pass->name = name.text;
    // The name is optional: in "pass { ... }" the first token is already the opening brace and
    // must not be read past.
    Token open = name.kind == Token::Identifier ? lexer.Next() : name;
    if (open.text == "<") {
        // Annotations are checked for balance and then dropped.
        if (!SkipBalanced(lexer, '<', '>')) return *error = Where(text, open.begin) + "unfinished annotations", false;
        open = lexer.Next();
    }
    if (open.text != "{") return *error = Where(text, open.begin) + "expected { after pass", false;
    for (;;) {
        const Token state = lexer.Next();
        if (state.text == "}") return true;
        // The end of the text also lands here, as End is not an identifier, so an unclosed pass
        // fails instead of looping.
        if (state.kind != Token::Identifier) return *error = Where(text, state.begin) + "expected a pass state", false;
        const Token equals = lexer.Next();
        if (equals.text != "=") return *error = Where(text, equals.begin) + "expected = after " + state.text, false;
        // Shader assignments are taken out before the table lookup because their right side is a
        // compile call, not a value.
        if (Equal(state.text, "VertexShader") || Equal(state.text, "PixelShader")) {
            ShaderCall& call = Equal(state.text, "VertexShader") ? pass->vertexShader : pass->pixelShader;
            if (!ParseCompile(lexer, text, &call, error)) return false;
            continue;
        }
        const StateName* known = nullptr;
        for (const StateName& candidate : kStates) {
            if (Equal(state.text, candidate.name)) known = &candidate;
        }
        if (!known) return *error = Where(text, state.begin) + "unknown state " + state.text, false;
        std::string valueText;
        Token token = lexer.Next();
        const std::size_t valueAt = token.begin;
        // The value is every token up to the semicolon, joined, so "-0.5" and "1e-3" reach
        // ParseValue whole. If the text ends first, the loop stops and the next round reports the
        // error.
        while (token.kind != Token::End && token.text != ";") {
            valueText += token.text;
            token = lexer.Next();
        }
        std::uint32_t value = 0;
        if (!ParseValue(known->kind, valueText, &value)) {
            return *error = Where(text, valueAt) + "bad value " + valueText + " for " + state.text, false;
        }
        pass->states.push_back({known->state, value});
    }
}

// Reads from after the technique keyword to its closing brace. Unlike a pass, a technique must
// have a name.
bool ParseTechnique(Lexer& lexer, const std::string& text, Technique* technique, std::string* error) {
    const Token name = lexer.Next();
    if (name.kind != Token::Identifier) return *error = Where(text, name.begin) + "expected a technique name", false;
    technique->name = name.text;
    Token open = lexer.Next();
    if (open.text == "<") {
        if (!SkipBalanced(lexer, '<', '>')) return *error = Where(text, open.begin) + "unfinished annotations", false;
        open = lexer.Next();
    }
    if (open.text != "{") return *error = Where(text, open.begin) + "expected { after technique " + name.text, false;
    for (;;) {
        const Token token = lexer.Next();
        if (token.text == "}") return true;
        // The end of the text has an empty token text and fails this test too, which bounds the
        // loop.
        if (!Equal(token.text, "pass")) return *error = Where(text, token.begin) + "expected pass", false;
        Pass pass;
        if (!ParsePass(lexer, text, &pass, error)) return false;
        technique->passes.push_back(std::move(pass));
    }
}

// These spellings match in any case and as whole words, so sampler types do not match.
bool IsTextureType(const std::string& word) {
    return Equal(word, "texture") || Equal(word, "texture1D") || Equal(word, "texture2D") || Equal(word, "texture3D") ||
           Equal(word, "textureCUBE");
}

}  // namespace

bool ParseEffect(const std::string& text, EffectSource* effect, std::string* error) {
    // The lexer reads the original text while this copy is blanked, so the edits cannot affect the
    // parsing.
    effect->code = text;
    effect->techniques.clear();
    Lexer lexer(text);
    int depth = 0;
    // True where a declaration can begin: at the start of the text and after a ; or } outside all
    // braces. It keeps a parameter of type texture, or a name inside a function body, from being
    // taken for an effect declaration.
    bool statementStart = true;
    for (;;) {
        const Token token = lexer.Next();
        if (token.kind == Token::End) break;
        if (token.kind == Token::Symbol) {
            if (token.text == "{") ++depth;
            if (token.text == "}") --depth;
            // Tested at once, so a stray } is reported where it stands and a later { cannot make
            // up for it.
            if (depth < 0) return *error = Where(text, token.begin) + "unbalanced }", false;
            // Peek leaves the lexer in place, so any other initializer is read as ordinary tokens.
            if (token.text == "=" && depth == 0 && Equal(lexer.Peek().text, "sampler_state")) {
                // The sampler keeps its declaration; its state block goes.
                const Token keyword = lexer.Next();
                const Token open = lexer.Next();
                if (open.text != "{" || !SkipBalanced(lexer, '{', '}')) {
                    return *error = Where(text, keyword.begin) + "unfinished sampler_state", false;
                }
                // Blanking starts at the = and ends after the }. From "sampler S = sampler_state {
                // ... };" the code keeps "sampler S" and the semicolon, which is still unread and
                // marks the next statement start.
                Blank(effect->code, token.begin, lexer.Position());
            }
            statementStart = depth == 0 && (token.text == ";" || token.text == "}");
            continue;
        }
        if (depth == 0 && statementStart && (Equal(token.text, "technique") || Equal(token.text, "technique9"))) {
            Technique technique;
            if (!ParseTechnique(lexer, text, &technique, error)) return false;
            // The lexer is now just past the technique's closing brace. statementStart stays true,
            // so another technique may follow directly.
            Blank(effect->code, token.begin, lexer.Position());
            effect->techniques.push_back(std::move(technique));
            continue;
        }
        if (depth == 0 && statementStart && (IsTextureType(token.text) || Equal(token.text, "string"))) {
            // Texture and string parameters belong to the effect, not the shaders.
            Token next = lexer.Next();
            while (next.kind != Token::End && next.text != ";") next = lexer.Next();
            // The closing semicolon goes as well, leaving no empty statement behind, and the next
            // token again starts a statement.
            Blank(effect->code, token.begin, lexer.Position());
            continue;
        }
        statementStart = false;
    }
    // An open brace is only known to be unmatched at the end, so the error points there.
    if (depth != 0) return *error = Where(text, text.size()) + "unbalanced {", false;
    return true;
}

namespace {

// Text of nothing but whitespace gives an empty string, because the second loop stops at begin.
std::string Trim(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

// Splits at commas outside brackets: "float2 a, uniform float b = max(1, 2)" gives two parts, not
// three. An empty or blank list gives none, so an entry without parameters works.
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

// The declared name of a parameter: the last identifier before its semantic
// or default value.
std::string ParameterName(const std::string& parameter) {
    std::size_t end = parameter.find_first_of(":=");
    if (end == std::string::npos) end = parameter.size();
    std::string head = Trim(parameter.substr(0, end));
    // An array size is cut off first: "float4 w[4] : TEXCOORD0" becomes "float4 w[4]", then
    // "float4 w", and the backward scan yields "w".
    if (!head.empty() && head.back() == ']') head = Trim(head.substr(0, head.rfind('[')));
    std::size_t begin = head.size();
    while (begin > 0 && (std::isalnum(static_cast<unsigned char>(head[begin - 1])) || head[begin - 1] == '_')) --begin;
    return head.substr(begin);
}

// The whitespace after the word is required, so a type called "output" does not pass for the
// qualifier "out".
bool StartsWithWord(const std::string& text, const char* word) {
    const std::size_t length = std::strlen(word);
    return text.size() > length && SameLetters(text.c_str(), word, length) &&
           std::isspace(static_cast<unsigned char>(text[length]));
}

// ": POSITION" or ": POSITION0" as a vertex output becomes ": SV_Position".
std::string RenamePositionSemantic(std::string text) {
    // Looks at the word after each colon. In "float4 p : POSITION0; float2 uv : TEXCOORD0;" the
    // first semantic is replaced and the second stays. The replacement lies behind the colon, so
    // the search position remains valid although the length changes.
    for (std::size_t at = text.find(':'); at != std::string::npos; at = text.find(':', at + 1)) {
        std::size_t word = at + 1;
        while (word < text.size() && std::isspace(static_cast<unsigned char>(text[word]))) ++word;
        std::size_t end = word;
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
        const std::string semantic = text.substr(word, end - word);
        if (Equal(semantic, "POSITION") || Equal(semantic, "POSITION0")) text.replace(word, end - word, "SV_Position");
    }
    return text;
}

}  // namespace

bool BuildShaderSource(const EffectSource& effect, const ShaderCall& call, bool vertexStage, std::string* hlsl,
                       std::string* error) {
    // A copy, as one EffectSource serves several compile calls and the vertex stage edits the
    // code.
    std::string code = effect.code;
    // The entry's definition: its name, a parameter list, then a body.
    std::size_t nameAt = std::string::npos;
    std::size_t open = 0, close = 0, body = 0;
    for (std::size_t at = code.find(call.entry); at != std::string::npos; at = code.find(call.entry, at + 1)) {
        // Together with the ( test below, this rejects names that merely contain the entry's name,
        // such as "MyVSMain(" or "VSMainLow(" for "VSMain".
        const bool wordStart = at == 0 || !(std::isalnum(static_cast<unsigned char>(code[at - 1])) || code[at - 1] == '_');
        std::size_t after = at + call.entry.size();
        while (after < code.size() && std::isspace(static_cast<unsigned char>(code[after]))) ++after;
        if (!wordStart || after >= code.size() || code[after] != '(') continue;
        int depth = 0;
        std::size_t end = after;
        for (; end < code.size(); ++end) {
            if (code[end] == '(') ++depth;
            if (code[end] == ')' && --depth == 0) break;
        }
        // Whichever comes first after the parameter list decides: { means a definition, while ;
        // means a prototype or a call such as "return VSMain(x);", and the search goes on.
        const std::size_t brace = code.find_first_of("{;", end);
        if (brace == std::string::npos || code[brace] != '{') continue;
        nameAt = at;
        open = after;
        close = end;
        body = brace;
        break;
    }
    if (nameAt == std::string::npos) return *error = "(1,1): entry " + call.entry + " not found", false;
    // The return type is the word directly before the name, found by scanning backwards over the
    // whitespace and then over the word.
    std::size_t typeEnd = nameAt;
    while (typeEnd > 0 && std::isspace(static_cast<unsigned char>(code[typeEnd - 1]))) --typeEnd;
    std::size_t typeBegin = typeEnd;
    while (typeBegin > 0 && (std::isalnum(static_cast<unsigned char>(code[typeBegin - 1])) || code[typeBegin - 1] == '_')) --typeBegin;
    const std::string returnType = code.substr(typeBegin, typeEnd - typeBegin);
    // What stands between ) and { is the return semantic with its colon, or nothing when the entry
    // has none.
    std::string returnSemantic = Trim(code.substr(close + 1, body - close - 1));

    std::vector<std::string> wrapperParameters, arguments;
    std::size_t literal = 0;
    for (const std::string& parameter : SplitParameters(code.substr(open + 1, close - open - 1))) {
        // Uniform parameters take the compile call's literals in order and vanish from the
        // wrapper's signature; the others are declared there and passed on by name. "float4
        // PSMain(float2 uv : TEXCOORD0, uniform float k) : COLOR0" called with 0.5 gives "float4
        // qv_entry(float2 uv : TEXCOORD0) : COLOR0" returning "PSMain(uv, 0.5)". A default value
        // does not excuse a missing literal.
        if (StartsWithWord(parameter, "uniform")) {
            if (literal >= call.literalArguments.size()) {
                return *error = Where(code, open) + "too few arguments in the compile call of " + call.entry, false;
            }
            arguments.push_back(call.literalArguments[literal++]);
            continue;
        }
        // Renaming is limited to out parameters, as a vertex input keeps its POSITION semantic.
        wrapperParameters.push_back(vertexStage && StartsWithWord(parameter, "out") ? RenamePositionSemantic(parameter) : parameter);
        arguments.push_back(ParameterName(parameter));
    }
    // Too few literals returned above, so a difference here means some were left over.
    if (literal != call.literalArguments.size()) {
        return *error = Where(code, open) + "too many arguments in the compile call of " + call.entry, false;
    }
    if (vertexStage) {
        returnSemantic = RenamePositionSemantic(returnSemantic);
        // The output structure's POSITION member, where the entry returns one.
        const std::size_t structAt = code.find("struct " + returnType);
        if (structAt != std::string::npos) {
            const std::size_t structEnd = code.find('}', structAt);
            // The replacement may lengthen the code, so offsets found earlier are not used after
            // this point. It adds no newline, which keeps the line numbers.
            code.replace(structAt, structEnd - structAt, RenamePositionSemantic(code.substr(structAt, structEnd - structAt)));
        }
    }
    // The wrapper goes after the code, so messages about the code still give its own line numbers.
    // A void entry is called without return and hands back its results through the out parameters
    // passed by name.
    std::string wrapper = "\n" + returnType + " qv_entry(";
    for (std::size_t i = 0; i < wrapperParameters.size(); ++i) wrapper += (i ? ", " : "") + wrapperParameters[i];
    wrapper += ") " + returnSemantic + "\n{\n    " + (returnType == "void" ? "" : "return ") + call.entry + "(";
    for (std::size_t i = 0; i < arguments.size(); ++i) wrapper += (i ? ", " : "") + arguments[i];
    wrapper += ");\n}\n";
    *hlsl = code + wrapper;
    return true;
}

}  // namespace gfx::fx
