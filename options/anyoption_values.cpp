// AnyOption: the value store, storing values and flags, and the queries.
#include "anyoption.h"

#include <cstring>
#include <new>

// Makes the store, one element per slot handed out so far, at the first call
// that reads or writes values once a declaration exists. Its size is fixed
// from then on: slots of later declarations lie outside it and hold nothing.
bool AnyOption::valueStoreOK() {
    if (!valueStoreReady && slotCounter > 0) {
        try {
            valueStore.assign(static_cast<std::size_t>(slotCounter), std::nullopt);
        } catch (const std::bad_alloc&) {
            allocError();
        }
        valueStoreReady = true;
    }
    return valueStoreReady;
}

// Slot of the first long entry with this name, of any kind, or -1.
int AnyOption::longSlotOf(const char* name) const {
    if (name == nullptr) return -1;
    for (int i = 0; i < longCount; ++i)
        if (std::strcmp(longNames[i], name) == 0) return longSlots[i];
    return -1;
}

// Slot of the first character entry with this character, or -1.
int AnyOption::charSlotOf(char c) const {
    for (int i = 0; i < charCount; ++i)
        if (optionChars[i] == c) return charSlots[i];
    return -1;
}

// Puts a copy of value into the slot, replacing what it held.
bool AnyOption::storeValue(int slot, const char* value) {
    if (slot < 0 || static_cast<std::size_t>(slot) >= valueStore.size() || value == nullptr)
        return false;
    try {
        valueStore[slot] = std::string(value);
    } catch (const std::bad_alloc&) {
        allocError();
    }
    return true;
}

char* AnyOption::slotValue(int slot) {
    if (slot < 0 || static_cast<std::size_t>(slot) >= valueStore.size()) return nullptr;
    std::optional<std::string>& held = valueStore[slot];
    return held ? held->data() : nullptr;
}

bool AnyOption::findFlag(char* value) const {
    return value != nullptr && std::strcmp(value, "true") == 0;
}

bool AnyOption::setValue(const char* name, char* value) {
    if (!valueStoreOK()) return false;
    return storeValue(longSlotOf(name), value);
}

bool AnyOption::setValue(char c, char* value) {
    if (!valueStoreOK()) return false;
    return storeValue(charSlotOf(c), value);
}

bool AnyOption::setFlagOn(const char* name) {
    if (!valueStoreOK()) return false;
    return storeValue(longSlotOf(name), "true");
}

bool AnyOption::setFlagOn(char c) {
    if (!valueStoreOK()) return false;
    return storeValue(charSlotOf(c), "true");
}

char* AnyOption::getValue(const char* name) {
    if (!valueStoreOK()) return nullptr;
    return slotValue(longSlotOf(name));
}

char* AnyOption::getValue(char c) {
    if (!valueStoreOK()) return nullptr;
    return slotValue(charSlotOf(c));
}

bool AnyOption::getFlag(const char* name) { return findFlag(getValue(name)); }

bool AnyOption::getFlag(char c) { return findFlag(getValue(c)); }

bool AnyOption::hasOptions() { return argsGiven; }

int AnyOption::getArgc() { return positionalCount; }

char* AnyOption::getArgv(int i) {
    if (i < 0 || i >= positionalCount) return nullptr;
    return commandArgv[positionalIndexes[i]];
}
