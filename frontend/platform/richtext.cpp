#include "richtext.h"

#include "sysutils.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <vector>

namespace {

void AppendUtf8(std::string& out, unsigned long code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Code points of the Windows-1252 bytes 0x80 to 0x9F; the other bytes
// are the Latin-1 characters of the same number.
unsigned long Cp1252ToUnicode(unsigned char byte)
{
    static const unsigned short high[32] = {
        0x20AC, 0x81, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D, 0x017D, 0x8F,
        0x90, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D, 0x017E, 0x0178};
    return (byte >= 0x80 && byte < 0xA0) ? high[byte - 0x80] : byte;
}

bool IsHiddenDestination(const std::string& word)
{
    static const std::set<std::string> hidden = {
        "fonttbl", "colortbl", "stylesheet", "info", "pict", "object",
        "header", "headerl", "headerr", "headerf", "footer", "footerl",
        "footerr", "footerf", "footnote", "listtable", "listoverridetable",
        "rsidtbl", "generator", "themedata", "colorschememapping",
        "datastore", "latentstyles", "xmlnstbl", "filetbl", "revtbl",
        "pgdsctbl", "fldinst", "bkmkstart", "bkmkend"};
    return hidden.count(word) != 0;
}

// One pass over the document with a stack of group states.
class RtfReader {
public:
    explicit RtfReader(const std::string& rtf) : in_(rtf) {}

    std::string Read()
    {
        groups_.push_back(Group());
        while (pos_ < in_.size()) Step();
        return out_;
    }

private:
    struct Group {
        bool hidden = false;
        int unicodeSkip = 1;   // fallback characters after each \u
    };

    void Step()
    {
        const char c = in_[pos_++];
        if (c == '{') {
            groups_.push_back(groups_.back());
        } else if (c == '}') {
            if (groups_.size() > 1) groups_.pop_back();
        } else if (c == '\\') {
            Control();
        } else if (c != '\r' && c != '\n') {
            Emit(static_cast<unsigned char>(c));
        }
    }

    void Control()
    {
        if (pos_ >= in_.size()) return;
        const char c = in_[pos_];
        if (std::isalpha(static_cast<unsigned char>(c))) {
            Word();
            return;
        }
        ++pos_;
        switch (c) {
        case '\\': case '{': case '}': Emit(static_cast<unsigned char>(c)); break;
        case '~': EmitCode(0xA0); break;
        case '_': Emit('-'); break;
        case '*': groups_.back().hidden = true; break;
        case '\'': Hex(); break;
        case '\r': case '\n': Emit('\n'); break;
        default: break;   // optional hyphen and other symbols show nothing
        }
    }

    void Hex()
    {
        const std::string digits = in_.substr(pos_, 2);
        pos_ += digits.size();
        if (digits.size() == 2 && std::isxdigit(static_cast<unsigned char>(digits[0]))
            && std::isxdigit(static_cast<unsigned char>(digits[1])))
            Emit(static_cast<unsigned char>(std::stoi(digits, nullptr, 16)));
    }

    void Word()
    {
        std::string word;
        while (pos_ < in_.size() && std::isalpha(static_cast<unsigned char>(in_[pos_])))
            word += in_[pos_++];
        std::string number;
        if (pos_ < in_.size() && in_[pos_] == '-') number += in_[pos_++];
        while (pos_ < in_.size() && std::isdigit(static_cast<unsigned char>(in_[pos_])))
            number += in_[pos_++];
        if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
        const bool hasNumber = !number.empty() && number != "-";
        Apply(word, hasNumber ? std::stol(number) : 0, hasNumber);
    }

    void Apply(const std::string& word, long value, bool hasValue)
    {
        if (IsHiddenDestination(word)) groups_.back().hidden = true;
        else if (word == "par" || word == "line") Emit('\n');
        else if (word == "tab") Emit('\t');
        else if (word == "emdash") EmitCode(0x2014);
        else if (word == "endash") EmitCode(0x2013);
        else if (word == "bullet") EmitCode(0x2022);
        else if (word == "lquote") EmitCode(0x2018);
        else if (word == "rquote") EmitCode(0x2019);
        else if (word == "ldblquote") EmitCode(0x201C);
        else if (word == "rdblquote") EmitCode(0x201D);
        else if (word == "uc" && hasValue) groups_.back().unicodeSkip = static_cast<int>(value);
        else if (word == "u" && hasValue) Unicode(value);
    }

    void Unicode(long value)
    {
        EmitCode(static_cast<unsigned long>(value < 0 ? value + 65536 : value));
        fallbackLeft_ = groups_.back().unicodeSkip;
    }

    void Emit(unsigned char byte) { EmitCode(Cp1252ToUnicode(byte), true); }

    void EmitCode(unsigned long code, bool fallbackCandidate = false)
    {
        if (fallbackCandidate && fallbackLeft_ > 0) {
            --fallbackLeft_;
            return;
        }
        if (!groups_.back().hidden) AppendUtf8(out_, code);
    }

    const std::string& in_;
    std::string::size_type pos_ = 0;
    std::vector<Group> groups_;
    int fallbackLeft_ = 0;
    std::string out_;
};

}  // namespace

bool IsRichText(const std::string& content)
{
    return content.compare(0, 5, "{\\rtf") == 0;
}

std::string RichTextToPlain(const std::string& rtf)
{
    return RtfReader(rtf).Read();
}

std::string LoadDisplayText(const std::string& fileName)
{
    std::ifstream file(fileName, std::ios::binary);
    if (!file) {
        const int reason = errno;
        throw Exception("Cannot open file \"" + fileName + "\". " + std::strerror(reason));
    }
    const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return IsRichText(content) ? RichTextToPlain(content) : content;
}
