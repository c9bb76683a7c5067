// Read-only registry in the small form the desktop program needs: the key
// that lists the processors answers with one subkey per processor of this
// machine; no other key exists.
#pragma once

#include <cstdint>
#include <string>

using HKEY = std::uintptr_t;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002;

struct TRegKeyInfo {
    int NumSubKeys = 0;
    int MaxSubKeyLen = 0;
    int NumValues = 0;
    int MaxValueLen = 0;
    int MaxDataLen = 0;
};

class TRegistry {
public:
    TRegistry() = default;
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;
    ~TRegistry() { CloseKey(); }

    HKEY RootKey() const { return root_; }
    void SetRootKey(HKEY root);

    // Opens a key for reading. A leading backslash starts the path at the
    // root key; without it the path is relative to the open key.
    bool OpenKeyReadOnly(const std::string& key);
    // Information on the open key; false when no key is open or the
    // information cannot be had.
    bool GetKeyInfo(TRegKeyInfo& info) const;
    void CloseKey();

private:
    HKEY root_ = HKEY_CURRENT_USER;
    std::string current_;   // path of the open key, empty when none
    bool open_ = false;
};

// The number of processors that the processor key reports: those online on
// this machine, 0 when the system does not tell.
int MachineProcessorCount();
