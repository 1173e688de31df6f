/* The ORLAMEK interpreter for hosts in C and for other languages' foreign
 * function interfaces: opaque handles, plain types, callbacks with a user
 * pointer. No exception crosses this interface and nothing of it exits,
 * aborts or touches the process's standard streams. The meanings are those
 * of orlamek/orlamek.h; an engine is used by one thread at a time, and
 * orlamek_cancel may come from any thread. */
#ifndef ORLAMEK_ORLAMEK_C_H
#define ORLAMEK_ORLAMEK_C_H

#include <stddef.h>
#include <stdint.h>

#ifndef ORLAMEK_API
#define ORLAMEK_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct orlamek_engine orlamek_engine;
typedef struct orlamek_call orlamek_call;

/* The value types, numbered as orlamek::Type. */
typedef enum orlamek_type {
  ORLAMEK_NONE = 0,
  ORLAMEK_REAL = 1,
  ORLAMEK_INTEGER = 2,
  ORLAMEK_WORD = 3,
  ORLAMEK_BYTE = 4,
  ORLAMEK_LONGINT = 5,
  ORLAMEK_STRING = 6,
  ORLAMEK_PCHAR = 7,
  ORLAMEK_BOOLEAN = 8
} orlamek_type;

/* How a run ended, numbered as orlamek::Ending. */
typedef enum orlamek_ending {
  ORLAMEK_NORMAL = 0,
  ORLAMEK_SCRIPT_ERROR = 1,
  ORLAMEK_RUNTIME_STOP = 2,
  ORLAMEK_STATEMENT_BUDGET = 3,
  ORLAMEK_MEMORY_BOUND = 4,
  ORLAMEK_DEADLINE = 5,
  ORLAMEK_CANCELLED = 6,
  ORLAMEK_HOST_ENDED = 7,
  ORLAMEK_SIGNAL = 8
} orlamek_ending;

/* Takes `size` bytes of output; answers 0, or nonzero when they could not
 * be written (the run then treats that stream as failed). */
typedef int (*orlamek_write_fn)(void* user, const char* data, size_t size);
/* Fills up to `size` bytes of input; answers how many, 0 at the end. */
typedef size_t (*orlamek_read_fn)(void* user, char* buffer, size_t size);

typedef struct orlamek_options {
  orlamek_write_fn output; /* the console: output, reports, stop lines; NULL: discarded */
  void* output_user;
  orlamek_read_fn input; /* the console's input; NULL: at its end */
  void* input_user;
  orlamek_write_fn errors; /* Unix-form reports, unseen I/O failures; NULL: see orlamek.h */
  void* errors_user;
  int unix_reports;          /* nonzero: the Unix form of reports and line ends */
  uint64_t statement_budget; /* 0: none */
  uint64_t memory_bound;     /* bytes; 0: none */
  uint64_t deadline_ms;      /* 0: none */
  int text_only;             /* nonzero: every statement runs from its text */
} orlamek_options;

typedef struct orlamek_result {
  int ending; /* an orlamek_ending */
  int exit_code;
  uint32_t line;
  uint32_t offset;
  char message[256]; /* zero-terminated, cut to 255 bytes */
} orlamek_result;

/* A variable's value: `text` (of `length` bytes, zero-terminated) stays
 * valid until the host routine returns. Routines are called on the run's
 * own thread, not on the thread that called orlamek_run_*. */
typedef struct orlamek_value {
  int type; /* an orlamek_type */
  double number;
  const char* text;
  size_t length;
  int truth;
} orlamek_value;

typedef void (*orlamek_routine_fn)(orlamek_call* call, void* user);

ORLAMEK_API const char* orlamek_version(void);

/* All fields zero or NULL. */
ORLAMEK_API void orlamek_options_init(orlamek_options* options);

/* NULL when memory is exhausted. `options` may be NULL (the defaults). */
ORLAMEK_API orlamek_engine* orlamek_engine_new(const orlamek_options* options);
ORLAMEK_API void orlamek_engine_free(orlamek_engine* engine);

/* A host routine (result ORLAMEK_NONE: a procedure). `types` and `by_ref`
 * (which may be NULL: all by value) hold `count` entries. Answers 0, or -1
 * for a bad name or type or exhausted memory. */
ORLAMEK_API int orlamek_define(orlamek_engine* engine, const char* name, const int* types, const int* by_ref,
                               size_t count, int result, orlamek_routine_fn routine, void* user);

/* Runs routine `routine` (NULL: "MAIN") of a script file or of `length`
 * bytes of text shown in reports as `name`; fills `result` (which may be
 * NULL) and answers its exit code. Where nothing could run (an argument
 * NULL that must not be) it answers -1 with ending and exit_code -1. */
ORLAMEK_API int orlamek_run_file(orlamek_engine* engine, const char* path, const char* routine,
                                 orlamek_result* result);
ORLAMEK_API int orlamek_run_text(orlamek_engine* engine, const char* name, const char* text, size_t length,
                                 const char* routine, orlamek_result* result);

ORLAMEK_API void orlamek_cancel(orlamek_engine* engine);

/* Inside a host routine; `index` counts from 0. */
ORLAMEK_API size_t orlamek_arg_count(const orlamek_call* call);
ORLAMEK_API int orlamek_arg_type(const orlamek_call* call, size_t index);
ORLAMEK_API double orlamek_arg_number(const orlamek_call* call, size_t index);
/* The characters (zero-terminated); `length` may be NULL. */
ORLAMEK_API const char* orlamek_arg_text(orlamek_call* call, size_t index, size_t* length);
ORLAMEK_API int orlamek_arg_truth(const orlamek_call* call, size_t index);
/* By-reference arguments: 0, or -1 for a by-value one or a wrong kind. */
ORLAMEK_API int orlamek_set_number(orlamek_call* call, size_t index, double value);
ORLAMEK_API int orlamek_set_text(orlamek_call* call, size_t index, const char* text, size_t length);
ORLAMEK_API int orlamek_set_truth(orlamek_call* call, size_t index, int truth);
ORLAMEK_API void orlamek_return_number(orlamek_call* call, double value);
ORLAMEK_API void orlamek_return_text(orlamek_call* call, const char* text, size_t length);
ORLAMEK_API void orlamek_return_truth(orlamek_call* call, int truth);
ORLAMEK_API void orlamek_fail(orlamek_call* call);
ORLAMEK_API void orlamek_end_run(orlamek_call* call, const char* message);
/* A global of the running script: 0, or -1 when there is none. */
ORLAMEK_API int orlamek_get_global(orlamek_call* call, const char* name, orlamek_value* value);
ORLAMEK_API int orlamek_set_global(orlamek_call* call, const char* name, const orlamek_value* value);

#ifdef __cplusplus
}
#endif

#endif /* ORLAMEK_ORLAMEK_C_H */
