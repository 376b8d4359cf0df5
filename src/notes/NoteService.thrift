// The calls of the note service that the note export makes, with the
// fields it sends or reads, as the service's published API numbers them.
// Thrift skips the fields a reader does not know, so the service's larger
// structures read back fine. Compiled at build time (src/CMakeLists.txt).

namespace cpp notestore

typedef i64 Timestamp

// The codes of EDAMUserException and EDAMSystemException.
enum EDAMErrorCode {
  UNKNOWN = 1,
  BAD_DATA_FORMAT = 2,
  PERMISSION_DENIED = 3,
  INTERNAL_ERROR = 4,
  DATA_REQUIRED = 5,
  LIMIT_REACHED = 6,
  QUOTA_REACHED = 7,
  INVALID_AUTH = 8,
  AUTH_EXPIRED = 9,
  DATA_CONFLICT = 10,
  ENML_VALIDATION = 11,
  SHARD_UNAVAILABLE = 12
}

// The service refused the call: the caller's fault.
exception EDAMUserException {
  1: required EDAMErrorCode errorCode,
  2: optional string parameter
}

// The service failed.
exception EDAMSystemException {
  1: required EDAMErrorCode errorCode,
  2: optional string message,
  3: optional i32 rateLimitDuration
}

exception EDAMNotFoundException {
  1: optional string identifier,
  2: optional string key
}

struct Data {
  1: optional binary bodyHash,
  2: optional i32 size,
  3: optional binary body
}

struct ResourceAttributes {
  10: optional string fileName
}

struct Resource {
  1: optional string guid,
  3: optional Data data,
  4: optional string mime,
  11: optional ResourceAttributes attributes
}

struct NoteAttributes {
  16: optional string sourceApplication
}

struct Note {
  1: optional string guid,
  2: optional string title,
  3: optional string content,
  11: optional string notebookGuid,
  13: optional list<Resource> resources,
  14: optional NoteAttributes attributes
}

struct Notebook {
  1: optional string guid,
  2: optional string name
}

struct AuthenticationResult {
  1: optional Timestamp currentTime,
  2: optional string authenticationToken,
  3: optional Timestamp expiration,
  6: optional string noteStoreUrl
}

service UserStore {
  void revokeLongSession(1: string authenticationToken)
    throws (1: EDAMUserException userException, 2: EDAMSystemException systemException)

  AuthenticationResult authenticateToBusiness(1: string authenticationToken)
    throws (1: EDAMUserException userException, 2: EDAMSystemException systemException)
}

service NoteStore {
  list<Notebook> listNotebooks(1: string authenticationToken)
    throws (1: EDAMUserException userException, 2: EDAMSystemException systemException)

  Notebook getDefaultNotebook(1: string authenticationToken)
    throws (1: EDAMUserException userException, 2: EDAMSystemException systemException)

  Note createNote(1: string authenticationToken, 2: Note note)
    throws (1: EDAMUserException userException, 2: EDAMSystemException systemException,
            3: EDAMNotFoundException notFoundException)
}
