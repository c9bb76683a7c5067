// Reading of the text that the rich-text box shows: rich text (RTF) is
// reduced to its plain text; any other file is shown as it is.
#pragma once

#include <string>

// Whether the content is rich text: it begins with "{\rtf".
bool IsRichText(const std::string& content);

// The plain text of an RTF document, in UTF-8: paragraph and line marks
// become line ends, tables of fonts, colours, styles and document
// information and other hidden destinations are dropped, escaped and
// Unicode characters are decoded.
std::string RichTextToPlain(const std::string& rtf);

// The text to show for a file: its plain text when it holds rich text,
// otherwise its content unchanged. Throws Exception naming the file and the
// system's reason when the file cannot be read.
std::string LoadDisplayText(const std::string& fileName);
