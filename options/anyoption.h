// AnyOption: declares options (with a value) and flags (without one) by long
// name and by option character, reads the command line and an options file
// into the parser's own value copies, keeps the positional arguments and
// prints the usage text.
//
// Declaration kinds (the second argument of addOption):
//   1 option, command line and file      4 flag, command line and file
//   2 option, command line only          5 flag, command line only
//   3 option, options file only          6 flag, options file only
//
// Long names, usage lines, the options-file name and the argument vector
// stay the caller's: the parser keeps their pointers, not copies, so the
// caller keeps those texts alive as long as the parser. Values are copied.
//
// Every declaration hands out one value slot; a long name and a character
// declared together share it. The value store is sized once, by the
// declarations made before the first call that reads or writes values.
//
// All output goes to standard output. Nothing is thrown: an allocation
// failure prints its message and ends the process with status 0.
#pragma once

#include <climits>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class AnyOption {
public:
    AnyOption();                                  // 10 long names, 10 characters
    explicit AnyOption(int maxOptions);           // n long names, n characters
    AnyOption(int maxOptions, int maxCharOptions);
    ~AnyOption();

    AnyOption(const AnyOption&) = delete;
    AnyOption& operator=(const AnyOption&) = delete;

    // Settings, each taking effect for the calls that follow it.
    void noPOSIX();
    bool POSIX();
    void setVerbose();
    void autoUsagePrint(bool on);
    void setCommandPrefixChar(char c);
    void setCommandLongPrefix(char* text);
    void setFileCommentChar(char c);
    void setFileDelimiterChar(char c);

    // Declarations: six kinds by three forms.
    void setOption(const char* name);
    void setOption(char c);
    void setOption(const char* name, char c);
    void setCommandOption(const char* name);
    void setCommandOption(char c);
    void setCommandOption(const char* name, char c);
    void setFileOption(const char* name);
    void setFileOption(char c);
    void setFileOption(const char* name, char c);
    void setFlag(const char* name);
    void setFlag(char c);
    void setFlag(const char* name, char c);
    void setCommandFlag(const char* name);
    void setCommandFlag(char c);
    void setCommandFlag(const char* name, char c);
    void setFileFlag(const char* name);
    void setFileFlag(char c);
    void setFileFlag(const char* name, char c);

    // Recording and parsing the command line.
    void useCommandArgs(int argc, char** argv);
    bool CommandSet();
    void processCommandArgs(int argc, char** argv);
    void processCommandArgs(int argc, char** argv, int max);
    void processCommandArgs(int max);
    void processCommandArgs();
    void processOptions();

    // The options file.
    void useFiileName(const char* name);
    bool FileSet();
    bool processFile();
    bool processFile(const char* name);

    // Queries and stores.
    bool hasOptions();
    char* getValue(const char* name);
    char* getValue(char c);
    bool getFlag(const char* name);
    bool getFlag(char c);
    int getArgc();
    char* getArgv(int i);
    bool setValue(const char* name, char* value);
    bool setValue(char c, char* value);
    bool setFlagOn(const char* name);
    bool setFlagOn(char c);

    // Usage text.
    void addUsage(const char* line);
    void printUsage();
    void printAutoUsage();

    // Diagnostics, printed only after setVerbose().
    void printVerbose() const;
    void printVerbose(const char* text) const;
    void printVerbose(char* text) const;
    void printVerbose(char c) const;

private:
    // Lets the unit tests look at table capacities and slots.
    friend struct AnyOptionInspector;

    // Declaration kinds.
    static constexpr int kOption = 1;
    static constexpr int kCommandOption = 2;
    static constexpr int kFileOption = 3;
    static constexpr int kFlag = 4;
    static constexpr int kCommandFlag = 5;
    static constexpr int kFileFlag = 6;

    void init();
    void init(int maxOptions, int maxCharOptions);

    // The declaration tables.
    bool alloc();
    bool doubleOptStorage();
    bool doubleCharStorage();
    bool doubleUsageStorage();
    void cleanup();
    void addOption(const char* name, int kind);
    void addOption(char c, int kind);
    [[noreturn]] void addOptionError(const char* name) const;
    [[noreturn]] void addOptionError(char c) const;
    [[noreturn]] void addUsageError(const char* line) const;
    [[noreturn]] static void allocError();

    // Values.
    bool valueStoreOK();
    bool storeValue(int slot, const char* value);
    char* slotValue(int slot);
    int longSlotOf(const char* name) const;
    int charSlotOf(char c) const;
    bool findFlag(char* value) const;

    // The command-line parse.
    int parseGNU(char* text);
    char parsePOSIX(char* group);
    int matchOpt(char* name);
    bool matchChar(char c);
    void takeLongOption(int& i, char* text);

    // The options file.
    std::optional<std::string> readFile();
    std::optional<std::string> readFile(const char* name);
    // The longest line of an options file that is applied: processLine
    // takes its length as an int. A file with a longer line is refused.
    static constexpr std::size_t kMaxFileLine = INT_MAX;
    bool consumeFile(const char* buffer);
    bool consumeFile(const char* buffer, std::size_t maxLine);
    void processLine(const char* line, int length);
    char* chomp(char* text) const;
    void valuePairs(char* name, char* value);
    void justValue(char* name);
    void applyFileEntry(char* name, char* value, int kindA, int kindB);

    int commandArgc = 0;
    char** commandArgv = nullptr;
    const char* optionsFileName = nullptr;

    std::vector<int> positionalIndexes;  // empty until the parse
    int positionalCount = 0;
    int positionalLimit = 0;             // 0 stands for the argument count

    int longCapacity = 10;
    std::vector<const char*> longNames;  // the caller's pointers
    std::vector<int> longKinds;
    std::vector<int> longSlots;
    int longCount = 0;

    int charCapacity = 10;
    std::vector<char> optionChars;
    std::vector<int> charKinds;
    std::vector<int> charSlots;
    int charCount = 0;

    // One element per value slot: the parser's own copy, or nothing.
    std::vector<std::optional<std::string>> valueStore;
    int slotCounter = 0;

    std::vector<const char*> usageLines;  // the caller's pointers
    int usageCapacity = 3;
    int usageCount = 0;

    bool commandSet = false;
    bool fileSet = false;
    bool tablesAllocated = false;
    bool posixOn = true;
    bool verboseOn = false;

    char prefixChar = '-';
    char longPrefix[2] = {'-', '-'};
    char commentCharSetting = '#';    // kept, never read
    char delimiterCharSetting = ':';  // kept, never read

    const char equalsChar = '=';
    const char commentChar = '#';
    const char delimiterChar = ':';
    const char lineEndChar = '\n';
    const char blankChar = ' ';
    const char terminatorChar = '\0';

    bool valueStoreReady = false;
    bool usagePending = true;
    bool argsGiven = false;
    bool autoUsage = false;
};
