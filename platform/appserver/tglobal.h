#ifndef TGLOBAL_H
#define TGLOBAL_H

// Shared names of the web framework: HTTP methods, sort orders and the application log functions.

#include "tlogger.h"

namespace Tf {

enum HttpMethod {
    Invalid = 0,
    Get,
    Head,
    Post,
    Options,
    Put,
    Delete,
    Trace,
    Connect,
    Patch,
};

enum SortOrder {
    AscendingOrder = 0,
    DescendingOrder,
};

// HTTP status codes that the framework itself answers with.
enum HttpStatus {
    OK = 200,
    Created = 201,
    Found = 302,
    BadRequest = 400,
    Forbidden = 403,
    NotFound = 404,
    PayloadTooLarge = 413,
    InternalServerError = 500,
    ServiceUnavailable = 503,
};

} // namespace Tf

#endif // TGLOBAL_H
