/*
 * Mimics a read-only registry that holds just one key, the processor key under HKEY_LOCAL_MACHINE,
 * with path names compared case-insensitively. Opening records the path of the key, and key info
 * reports one subkey per online processor. SetRootKey and CloseKey clear the open key.
 */
#include "registry.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace {

const char* const kProcessorKey = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor";

bool SameKeyName(const std::string& a, const std::string& b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool IsProcessorKey(HKEY root, const std::string& path)
{
    return root == HKEY_LOCAL_MACHINE && SameKeyName(path, kProcessorKey);
}

}  // namespace

int MachineProcessorCount()
{
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 when it cannot tell, so both that and 0 are reported as 0.
    return count > 0 ? static_cast<int>(count) : 0;
}

void TRegistry::SetRootKey(HKEY root)
{
    CloseKey();
    root_ = root;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key)
{
    std::string path;
    if (!key.empty() && key[0] == '\\') path = key.substr(1);
    else path = current_.empty() ? key : current_ + "\\" + key;
    // A failed open leaves the key that was open before, if any, still open.
    if (!IsProcessorKey(root_, path)) return false;
    current_ = path;
    open_ = true;
    return true;
}

bool TRegistry::GetKeyInfo(TRegKeyInfo& info) const
{
    if (!open_) return false;
    const int processors = MachineProcessorCount();
    if (processors < 1) return false;
    info = TRegKeyInfo();
    info.NumSubKeys = processors;
    // Subkeys are named 0 up to count-1, so 12 processors give a longest name of "11", of length
    // 2.
    info.MaxSubKeyLen = static_cast<int>(std::to_string(processors - 1).size());
    return true;
}

void TRegistry::CloseKey()
{
    current_.clear();
    open_ = false;
}
