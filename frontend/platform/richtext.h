// Reading of the text that the rich-text box shows: rich text (RTF) is
// read as runs of text in one character format; any other file is shown as
// plain text. Either way the text is UTF-8.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The character format of a run of rich text: the emphasis and the size in
// half-points (RTF's unit; 24, twelve points, unless the document sets one).
struct TextFormat {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int halfPoints = 24;
    bool operator==(const TextFormat& other) const
    {
        return bold == other.bold && italic == other.italic && underline == other.underline
            && halfPoints == other.halfPoints;
    }
};

// A stretch of text in one format; text that is not rich has none and is
// shown in the box's own font.
struct TextRun {
    std::string text;
    std::optional<TextFormat> format;
};

// Whether the content is rich text: it begins with "{\rtf".
bool IsRichText(const std::string& content);

// The text of an RTF document in UTF-8, in runs of one format: paragraph
// and line marks become line ends, tables of fonts, colours, styles and
// document information and other hidden destinations are dropped, escaped
// and Unicode characters are decoded (a \u surrogate pair as the one
// character it stands for, a surrogate without its partner as U+FFFD). A
// control word that cannot be read (its number does not fit) is skipped
// like an unknown one.
std::vector<TextRun> RichTextToRuns(const std::string& rtf);

// The text of runs without their formats.
std::string PlainText(const std::vector<TextRun>& runs);

// The plain text of an RTF document: its runs without their formats.
std::string RichTextToPlain(const std::string& rtf);

// The text of a file that holds no rich text, in UTF-8: valid UTF-8 stays
// as it is, each byte that begins no valid UTF-8 sequence is read as a
// Windows-1252 character (as rich text's \'xx is), and the CR of each
// CR LF pair is dropped. Nothing else is dropped: every line end stays.
std::string PlainFileText(const std::string& content);

// The runs to show for a file: those of its rich text, or its
// PlainFileText as one run without a format. Throws Exception naming the
// file and the system's reason when the file cannot be opened or read (a
// directory cannot be opened as a file).
std::vector<TextRun> LoadDisplayRuns(const std::string& fileName);

// The text that LoadDisplayRuns shows, without its formats.
std::string LoadDisplayText(const std::string& fileName);
