/*
 * Parses the script grammar by recursive descent. Script reads HKCR blocks. Block reads keys and
 * val entries up to a closing brace. Key reads an optional default text and a nested block, and
 * Value and Text read the s 'text' forms. All of them pull tokens through Next, which advances one
 * shared position in the text. PeekWord looks one token ahead by rewinding that position. Parsing
 * stops at the first unexpected token.
 */
#include "platform/comserver/RegistrarScript.h"

#include "platform/text/LetterCase.h"

namespace platform {
namespace {

// quoted keeps a quoted keyword, such as 'val' or '{', from being read as syntax.
struct Token {
    std::u16string text;
    bool quoted = false;
};

bool IsSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

bool IsWord(const Token& token, std::u16string_view word) {
    return !token.quoted && EqualsIgnoringCaseAZ(token.text, word);
}

class Parser {
public:
    explicit Parser(std::u16string_view text) : text_(text) {}

    bool Script(std::vector<RegistrarKey>& keys) {
        Token token;
        while (Next(token)) {
            if (!IsWord(token, u"HKCR") && !IsWord(token, u"HKEY_CLASSES_ROOT")) {
                return false;
            }
            if (!Expect(u"{") || !Block(keys, nullptr)) {
                return false;
            }
        }
        // Next also returns false at an unterminated quote, which would look like a clean end of
        // text here. malformed_ tells the two cases apart.
        return !malformed_;
    }

private:
    // The keys and named texts up to the block's "}"; named texts only where `values` is given.
    bool Block(std::vector<RegistrarKey>& keys, std::vector<RegistrarValue>* values) {
        Token token;
        while (Next(token)) {
            if (IsWord(token, u"}")) {
                return true;
            }
            if (IsWord(token, u"val")) {
                // Blocks directly under HKCR get no value list, so val is rejected there.
                if (values == nullptr || !Value(*values)) {
                    return false;
                }
                continue;
            }
            RegistrarKey key;
            // NoRemove or ForceRemove only prefixes a key; the key's name comes in the next token.
            if (IsWord(token, u"NoRemove") || IsWord(token, u"ForceRemove")) {
                key.removal =
                    IsWord(token, u"NoRemove") ? KeyRemoval::NoRemove : KeyRemoval::ForceRemove;
                if (!Next(token)) {
                    return false;
                }
            }
            if (!IsName(token) || !Key(token.text, key)) {
                return false;
            }
            keys.push_back(std::move(key));
        }
        // Text that ends before the block's } is an error.
        return false;
    }

    // After the key's name: an optional default text and an optional block.
    bool Key(std::u16string name, RegistrarKey& key) {
        key.name = std::move(name);
        if (PeekWord(u"=")) {
            std::u16string text;
            if (!Expect(u"=") || !Text(text)) {
                return false;
            }
            key.defaultText = std::move(text);
        }
        if (PeekWord(u"{")) {
            return Expect(u"{") && Block(key.subkeys, &key.values);
        }
        return true;
    }

    // After "val": Name = s 'text'.
    bool Value(std::vector<RegistrarValue>& values) {
        Token name;
        std::u16string text;
        if (!Next(name) || !IsName(name) || !Expect(u"=") || !Text(text)) {
            return false;
        }
        values.push_back({std::move(name.text), std::move(text)});
        return true;
    }

    // s 'text'
    bool Text(std::u16string& text) {
        Token token;
        if (!Expect(u"s") || !Next(token) || !token.quoted) {
            return false;
        }
        text = std::move(token.text);
        return true;
    }

    // A quoted token is a name whatever its text, except an empty one ('').
    static bool IsName(const Token& token) {
        return !token.text.empty() &&
               (token.quoted || (!IsWord(token, u"{") && !IsWord(token, u"}") &&
                                 !IsWord(token, u"=") && !IsWord(token, u"val")));
    }

    bool Expect(std::u16string_view word) {
        Token token;
        return Next(token) && IsWord(token, word);
    }

    bool PeekWord(std::u16string_view word) {
        const std::size_t at = pos_;
        Token token;
        const bool found = Next(token) && IsWord(token, word);
        // Restoring the position makes the next call read the peeked token again.
        pos_ = at;
        return found;
    }

    // The next token; false at the end of the text or at an unterminated quote.
    bool Next(Token& token) {
        while (pos_ < text_.size() && IsSpace(text_[pos_])) {
            ++pos_;
        }
        if (pos_ == text_.size()) {
            return false;
        }
        token = Token();
        if (text_[pos_] != u'\'') {
            // A bare token runs to the next white space, so braces and = must stand apart: Key{ is
            // read as one token.
            while (pos_ < text_.size() && !IsSpace(text_[pos_])) {
                token.text += text_[pos_++];
            }
            return true;
        }
        token.quoted = true;
        for (++pos_; pos_ < text_.size(); ++pos_) {
            if (text_[pos_] != u'\'') {
                token.text += text_[pos_];
            } else if (pos_ + 1 < text_.size() && text_[pos_ + 1] == u'\'') {
                token.text += text_[pos_++];
            } else {
                ++pos_;
                return true;
            }
        }
        malformed_ = true;
        return false;
    }

    std::u16string_view text_;
    std::size_t pos_ = 0;
    bool malformed_ = false;
};

}  // namespace

// keys is cleared first so that it holds only this script's keys.
HRESULT ParseRegistrarScript(std::u16string_view text, std::vector<RegistrarKey>& keys) {
    keys.clear();
    return Parser(text).Script(keys) ? S_OK : DISP_E_EXCEPTION;
}

}  // namespace platform
