#pragma once

// The API object needs the account kinds, the library's API object and its
// trading-unit service, which land separately; until all three are in the
// tree the module is built without LumApi. Remove this gate once they are.
#if __has_include("accounts/account_kinds.h") && \
    __has_include("corvlib/trading_unit_service.h") && \
    __has_include("../../corvlib/src/engine/lum_api_impl.h")
#define LUMORA2_LIBRARY_READY 1
#else
#define LUMORA2_LIBRARY_READY 0
#endif
