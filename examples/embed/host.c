/* The C host of the ORLAMEK library, the same as host.cpp through
 * orlamek_c.h: a price list (a host function) and order numbers (a host
 * procedure that sets its argument), a script held in a string, its output
 * gathered by the write callback into a buffer, and how each run ended. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "orlamek/orlamek_c.h"

/* The script calls the host's routines as it calls built-ins. Its second
 * routine asks for an item the host does not sell, to show a failed run. */
static const char script[] =
    "{ shop.olk - a bill priced by the host }\n"
    "PROCEDURE Main\n"
    "  GLOBAL Order : LONGINT; Total : REAL ENDVAR\n"
    "  NextOrder(Order)\n"
    "  WRITELN('order', Order)\n"
    "  Total := Price('apple', 3) + Price('pear', 2.5)\n"
    "  WRITELN('3 apples and 2.5 pears:', Total)\n"
    "  NextOrder(Order)\n"
    "  WRITELN('next order', Order)\n"
    "ENDPROC\n"
    "\n"
    "PROCEDURE Plums\n"
    "  WRITELN('plums:')\n"
    "  WRITELN(Price('plum', 1))\n"
    "ENDPROC\n";

/* What the runs write, grown as needed. */
struct buffer {
  char* data;
  size_t size;
  size_t capacity;
};

/* The write callback: nonzero tells the run that the output failed. */
static int gather(void* user, const char* data, size_t size) {
  struct buffer* out = user;
  if (out->size + size > out->capacity) {
    size_t capacity = out->capacity * 2 + size;
    char* grown = realloc(out->data, capacity);
    if (grown == NULL) return 1;
    out->data = grown;
    out->capacity = capacity;
  }
  memcpy(out->data + out->size, data, size);
  out->size += size;
  return 0;
}

/* Price(item : STRING, quantity : REAL) : REAL. An item the host does not
 * know fails the call, as a built-in's domain error does. */
static void price(orlamek_call* call, void* user) {
  const char* item = orlamek_arg_text(call, 0, NULL);
  double each;
  (void)user;
  if (strcmp(item, "apple") == 0) {
    each = 0.40;
  } else if (strcmp(item, "pear") == 0) {
    each = 0.65;
  } else {
    orlamek_fail(call);
    return;
  }
  orlamek_return_number(call, each * orlamek_arg_number(call, 1));
}

/* NextOrder(VAR number : LONGINT): the host keeps the count, behind the
 * user pointer, and stores each number into the script's variable. */
static void next_order(orlamek_call* call, void* user) {
  long* next = user;
  orlamek_set_number(call, 0, (double)(*next)++);
}

static const char* name_of(int ending) {
  switch (ending) {
    case ORLAMEK_NORMAL: return "normal end";
    case ORLAMEK_SCRIPT_ERROR: return "script error";
    case ORLAMEK_RUNTIME_STOP: return "run-time stop";
    case ORLAMEK_HOST_ENDED: return "ended by the host";
    default: return "bound or stop";
  }
}

/* Prints what a run wrote, then its result, and empties the buffer for the
 * next run. */
static void report(struct buffer* out, const orlamek_result* result) {
  fwrite(out->data, 1, out->size, stdout);
  printf("-- %s, exit code %d", name_of(result->ending), result->exit_code);
  if (result->message[0] != '\0') {
    printf(" (line %u offset %u: %s)", (unsigned)result->line, (unsigned)result->offset, result->message);
  }
  printf("\n");
  out->size = 0;
}

int main(void) {
  static const int price_types[] = {ORLAMEK_STRING, ORLAMEK_REAL};
  static const int order_types[] = {ORLAMEK_LONGINT};
  static const int order_by_ref[] = {1};
  struct buffer out = {NULL, 0, 0};
  long next = 1001;
  orlamek_options options;
  orlamek_engine* engine;
  orlamek_result bill, plums;

  /* Unix reports: LF line ends and "name:line:col: error:" reports, which
   * go to the output callback too since there is no errors callback. */
  orlamek_options_init(&options);
  options.output = gather;
  options.output_user = &out;
  options.unix_reports = 1;
  engine = orlamek_engine_new(&options);
  if (engine == NULL) return 1;
  if (orlamek_define(engine, "Price", price_types, NULL, 2, ORLAMEK_REAL, price, NULL) != 0 ||
      orlamek_define(engine, "NextOrder", order_types, order_by_ref, 1, ORLAMEK_NONE, next_order, &next) !=
          0) {
    orlamek_engine_free(engine);
    return 1;
  }

  /* Each run starts afresh from the text; the host routines stay. */
  orlamek_run_text(engine, "shop.olk", script, sizeof script - 1, NULL, &bill);
  report(&out, &bill);
  orlamek_run_text(engine, "shop.olk", script, sizeof script - 1, "Plums", &plums);
  report(&out, &plums);

  orlamek_engine_free(engine);
  free(out.data);
  return bill.exit_code;
}
