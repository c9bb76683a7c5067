#include "richtext.h"

#include "sysutils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>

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

// The length of the well-formed UTF-8 sequence that begins at `pos`, or 0
// when the byte there begins none: a continuation byte, a lead byte whose
// sequence is cut short by the end of the text or by a byte that cannot
// continue it, an overlong form, a surrogate or a code point past U+10FFFF.
std::size_t Utf8SequenceLength(const std::string& text, std::size_t pos)
{
    const unsigned char lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;   // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
    else return 0;
    if (lead == 0xE0) low = 0xA0;        // shorter forms are overlong
    else if (lead == 0xED) high = 0x9F;  // beyond are the surrogates
    else if (lead == 0xF0) low = 0x90;   // shorter forms are overlong
    else if (lead == 0xF4) high = 0x8F;  // beyond is past U+10FFFF
    if (text.size() - pos < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char byte = static_cast<unsigned char>(text[pos + i]);
        if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xBF)) return 0;
    }
    return length;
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

    std::vector<TextRun> Read()
    {
        groups_.push_back(Group());
        while (pos_ < in_.size()) Step();
        EndSurrogate();
        return runs_;
    }

private:
    struct Group {
        bool hidden = false;
        int unicodeSkip = 1;   // fallback characters after each \u
        TextFormat format;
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
        long value = 0;
        if (hasNumber && !ReadNumber(number, value)) return;   // skipped like an unknown word
        Apply(word, value, hasNumber);
    }

    // RTF numbers are 16-bit; anything that fits in 32 bits is taken.
    static bool ReadNumber(const std::string& digits, long& value)
    {
        errno = 0;
        char* end = nullptr;
        value = std::strtol(digits.c_str(), &end, 10);
        return errno == 0 && *end == '\0' && value >= INT32_MIN && value <= INT32_MAX;
    }

    // The character formatting words: on without a number or with a
    // non-zero one, off with 0.
    bool Format(const std::string& word, long value, bool hasValue)
    {
        TextFormat& format = groups_.back().format;
        const bool on = !hasValue || value != 0;
        if (word == "b") format.bold = on;
        else if (word == "i") format.italic = on;
        else if (word == "ul") format.underline = on;
        else if (word == "ulnone") format.underline = false;
        else if (word == "fs" && hasValue && value > 0) format.halfPoints = static_cast<int>(value);
        else if (word == "plain") format = TextFormat();
        else return false;
        return true;
    }

    void Apply(const std::string& word, long value, bool hasValue)
    {
        if (Format(word, value, hasValue)) return;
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
        const long code = value < 0 ? value + 65536 : value;
        if (code >= 0 && code <= 0x10FFFF) EmitCode(static_cast<unsigned long>(code));
        fallbackLeft_ = groups_.back().unicodeSkip;
    }

    void Emit(unsigned char byte) { EmitCode(Cp1252ToUnicode(byte), true); }

    // A character outside the basic plane comes as a \u pair of UTF-16
    // surrogates: a high one waits for the low one, and the two are shown
    // as the one character they stand for. A surrogate without its partner
    // is shown as U+FFFD.
    void EmitCode(unsigned long code, bool fallbackCandidate = false)
    {
        if (fallbackCandidate && fallbackLeft_ > 0) {
            --fallbackLeft_;
            return;
        }
        if (groups_.back().hidden) return;
        const TextFormat& format = groups_.back().format;
        if (IsLowSurrogate(code) && highSurrogate_ != 0) {
            code = 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (code - 0xDC00);
            highSurrogate_ = 0;
        }
        EndSurrogate();
        if (IsHighSurrogate(code)) {
            highSurrogate_ = code;
            highFormat_ = format;
            return;
        }
        Append(IsLowSurrogate(code) ? kReplacement : code, format);
    }

    // A high surrogate that no low one follows.
    void EndSurrogate()
    {
        if (highSurrogate_ == 0) return;
        highSurrogate_ = 0;
        Append(kReplacement, highFormat_);
    }

    static bool IsHighSurrogate(unsigned long code) { return code >= 0xD800 && code < 0xDC00; }
    static bool IsLowSurrogate(unsigned long code) { return code >= 0xDC00 && code < 0xE000; }

    void Append(unsigned long code, const TextFormat& format)
    {
        if (runs_.empty() || !(*runs_.back().format == format)) runs_.push_back({std::string(), format});
        AppendUtf8(runs_.back().text, code);
    }

    static constexpr unsigned long kReplacement = 0xFFFD;

    const std::string& in_;
    std::string::size_type pos_ = 0;
    std::vector<Group> groups_;
    int fallbackLeft_ = 0;
    unsigned long highSurrogate_ = 0;   // a high surrogate waiting for its low one, or 0
    TextFormat highFormat_;             // the format it was given in
    std::vector<TextRun> runs_;
};

[[noreturn]] void FileError(const std::string& fileName, int reason)
{
    throw Exception("Cannot open file \"" + fileName + "\". " + std::strerror(reason));
}

// The whole content of a file, read with the system's own calls so that
// every failure comes with its reason.
std::string ReadWholeFile(const std::string& fileName)
{
    const int fd = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) FileError(fileName, errno);
    struct stat info;
    int reason = fstat(fd, &info) != 0 ? errno : (S_ISDIR(info.st_mode) ? EISDIR : 0);
    std::string content;
    char chunk[65536];
    while (reason == 0) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got == 0) break;
        if (got < 0 && errno != EINTR) reason = errno;
        if (got > 0) content.append(chunk, static_cast<std::size_t>(got));
    }
    close(fd);
    if (reason != 0) FileError(fileName, reason);
    return content;
}

}  // namespace

std::string PlainFileText(const std::string& content)
{
    std::string text;
    text.reserve(content.size());
    for (std::size_t pos = 0; pos < content.size();) {
        if (content.compare(pos, 2, "\r\n") == 0) ++pos;   // the LF follows alone
        const std::size_t length = Utf8SequenceLength(content, pos);
        if (length > 0) text.append(content, pos, length);
        else AppendUtf8(text, Cp1252ToUnicode(static_cast<unsigned char>(content[pos])));
        pos += std::max<std::size_t>(length, 1);
    }
    return text;
}

bool IsRichText(const std::string& content)
{
    return content.compare(0, 5, "{\\rtf") == 0;
}

std::vector<TextRun> RichTextToRuns(const std::string& rtf) { return RtfReader(rtf).Read(); }

std::string PlainText(const std::vector<TextRun>& runs)
{
    std::string plain;
    for (const TextRun& run : runs) plain += run.text;
    return plain;
}

std::string RichTextToPlain(const std::string& rtf) { return PlainText(RichTextToRuns(rtf)); }

std::vector<TextRun> LoadDisplayRuns(const std::string& fileName)
{
    std::string content = ReadWholeFile(fileName);
    if (IsRichText(content)) return RichTextToRuns(content);
    return {{PlainFileText(content), std::nullopt}};
}

std::string LoadDisplayText(const std::string& fileName) { return PlainText(LoadDisplayRuns(fileName)); }
