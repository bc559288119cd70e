// What the Windows tests need to use the local HTTPS servers that
// https_test_server.py runs outside Wine: whether they run under Wine, the
// servers' facts, and trust in their CA.
#pragma once

// clang-format off
#include <windows.h>
#include <wincrypt.h>
// clang-format on

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tavelin::test {

inline bool under_wine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// "ca=...;port=..." as a map.
inline std::map<std::string, std::string> server_facts() {
    std::map<std::string, std::string> facts;
    const char* text = std::getenv("TAVELIN_TEST_HTTPS");
    if (text == nullptr) return facts;
    std::string all(text);
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(';', start);
        if (end == std::string::npos) end = all.size();
        std::string part = all.substr(start, end - start);
        size_t equals = part.find('=');
        if (equals != std::string::npos) facts[part.substr(0, equals)] = part.substr(equals + 1);
        start = end + 1;
    }
    return facts;
}

// Puts the CA in the current user's Root store; an error text, or empty.
inline std::string trust(const std::string& pem_path) {
    std::string pem;
    if (auto error = platform::read_file(platform::path_from_utf8(pem_path), pem))
        return "the CA file could not be read: " + error->text;
    DWORD size = 0;
    if (!CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                              nullptr, &size, nullptr, nullptr))
        return "the CA file is not PEM";
    std::vector<BYTE> der(size);
    CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                         der.data(), &size, nullptr, nullptr);
    HCERTSTORE store =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
    if (store == nullptr) return "the Root store could not be opened";
    BOOL added = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), size,
                                                  CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    CertCloseStore(store, 0);
    return added ? "" : "the CA could not be added";
}

}  // namespace tavelin::test
