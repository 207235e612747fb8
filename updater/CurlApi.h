#pragma once

// The libcurl functions the HTTP transfer uses, as a table. On Linux the table is filled from
// libcurl.so.4 at the first transfer, so that starting the program does not load libcurl and
// the libraries it pulls in; on Windows it points at the linked library's functions.

#include <QString>

#include <curl/curl.h>

#define MORVEX_CURL_FUNCTIONS(X)                                                                                       \
    X(GlobalInit, curl_global_init)                                                                                    \
    X(EasyInit, curl_easy_init)                                                                                        \
    X(EasyCleanup, curl_easy_cleanup)                                                                                  \
    X(EasySetopt, curl_easy_setopt)                                                                                    \
    X(EasyGetinfo, curl_easy_getinfo)                                                                                  \
    X(EasyStrerror, curl_easy_strerror)                                                                                \
    X(MultiInit, curl_multi_init)                                                                                      \
    X(MultiCleanup, curl_multi_cleanup)                                                                                \
    X(MultiAddHandle, curl_multi_add_handle)                                                                           \
    X(MultiRemoveHandle, curl_multi_remove_handle)                                                                     \
    X(MultiPerform, curl_multi_perform)                                                                                \
    X(MultiPoll, curl_multi_poll)                                                                                      \
    X(MultiInfoRead, curl_multi_info_read)                                                                             \
    X(MultiStrerror, curl_multi_strerror)                                                                              \
    X(SlistAppend, curl_slist_append)                                                                                  \
    X(SlistFreeAll, curl_slist_free_all)

struct TCurlApi
{
#define MORVEX_CURL_MEMBER(member, function) decltype(&function) member = nullptr;
    MORVEX_CURL_FUNCTIONS(MORVEX_CURL_MEMBER)
#undef MORVEX_CURL_MEMBER
};

// The file the Linux build loads libcurl from.
inline constexpr const char* kCurlLibrary = "libcurl.so.4";

// The table, loaded at the first call (once, also when threads race for it). Null when the
// library or one of its functions cannot be had; error then tells which (when given).
const TCurlApi* CurlApi(QString* error = nullptr);
