#!/usr/bin/env python3
# A Python host of the ORLAMEK library through its C interface, with the
# standard library only (ctypes): a price list as a host function, a script
# held in a string, its output gathered by the write callback.
# usage: host.py [liborlamek.so.1 | install prefix]   (none: the loader's search path)
import ctypes
import glob
import os
import sys

# The types of orlamek_c.h, field for field.
WRITE = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t)
READ = ctypes.CFUNCTYPE(ctypes.c_size_t, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t)
ROUTINE = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_void_p)
ORLAMEK_NONE, ORLAMEK_REAL, ORLAMEK_STRING = 0, 1, 6
ENDINGS = {0: "normal end", 1: "script error", 2: "run-time stop", 7: "ended by the host"}


class Options(ctypes.Structure):
    _fields_ = [("output", WRITE), ("output_user", ctypes.c_void_p),
                ("input", READ), ("input_user", ctypes.c_void_p),
                ("errors", WRITE), ("errors_user", ctypes.c_void_p),
                ("unix_reports", ctypes.c_int),
                ("statement_budget", ctypes.c_uint64), ("memory_bound", ctypes.c_uint64),
                ("deadline_ms", ctypes.c_uint64), ("text_only", ctypes.c_int)]


class Result(ctypes.Structure):
    _fields_ = [("ending", ctypes.c_int), ("exit_code", ctypes.c_int),
                ("line", ctypes.c_uint32), ("offset", ctypes.c_uint32),
                ("message", ctypes.c_char * 256)]


SCRIPT = b"""{ shop.olk - a bill priced by the host }
PROCEDURE Main
  WRITELN('3 apples and 2.5 pears:', Price('apple', 3) + Price('pear', 2.5))
ENDPROC
"""
PRICES = {"apple": 0.40, "pear": 0.65}


def load(where):
    """The library at a path, under an install prefix, or by its soname."""
    if where is None:
        return ctypes.CDLL("liborlamek.so.1")
    if os.path.isdir(where):
        found = sorted(glob.glob(os.path.join(where, "lib*", "liborlamek.so.1")) +
                       glob.glob(os.path.join(where, "lib", "*", "liborlamek.so.1")))
        if not found:
            sys.exit(f"host.py: no liborlamek.so.1 under {where}")
        where = found[0]
    return ctypes.CDLL(where)


def declare(lib):
    """Argument and result types, so that ctypes passes pointers and sizes whole."""
    lib.orlamek_engine_new.restype = ctypes.c_void_p
    lib.orlamek_engine_new.argtypes = [ctypes.POINTER(Options)]
    lib.orlamek_engine_free.argtypes = [ctypes.c_void_p]
    lib.orlamek_define.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.POINTER(ctypes.c_int),
                                   ctypes.POINTER(ctypes.c_int), ctypes.c_size_t, ctypes.c_int,
                                   ROUTINE, ctypes.c_void_p]
    lib.orlamek_run_text.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t,
                                     ctypes.c_char_p, ctypes.POINTER(Result)]
    lib.orlamek_arg_text.restype = ctypes.c_char_p
    lib.orlamek_arg_text.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_void_p]
    lib.orlamek_arg_number.restype = ctypes.c_double
    lib.orlamek_arg_number.argtypes = [ctypes.c_void_p, ctypes.c_size_t]
    lib.orlamek_return_number.argtypes = [ctypes.c_void_p, ctypes.c_double]
    lib.orlamek_fail.argtypes = [ctypes.c_void_p]
    lib.orlamek_end_run.argtypes = [ctypes.c_void_p, ctypes.c_char_p]


def main():
    lib = load(sys.argv[1] if len(sys.argv) > 1 else None)
    declare(lib)
    output = bytearray()

    @WRITE
    def gather(_user, data, size):
        output.extend(ctypes.string_at(data, size))
        return 0

    # Price(item : STRING, quantity : REAL) : REAL. An exception cannot
    # cross into C, so one raised here ends the run with its text instead.
    @ROUTINE
    def price(call, _user):
        try:
            item = lib.orlamek_arg_text(call, 0, None).decode()
            if item in PRICES:
                lib.orlamek_return_number(call, PRICES[item] * lib.orlamek_arg_number(call, 1))
            else:
                lib.orlamek_fail(call)
        except Exception as error:  # whichever it is, the run ends
            lib.orlamek_end_run(call, str(error).encode())

    # The callbacks must live as long as the engine that calls them: these
    # names hold them.
    options = Options(output=gather, unix_reports=1)
    engine = lib.orlamek_engine_new(ctypes.byref(options))
    if not engine:
        sys.exit("host.py: no memory for an engine")
    try:
        types = (ctypes.c_int * 2)(ORLAMEK_STRING, ORLAMEK_REAL)
        if lib.orlamek_define(engine, b"Price", types, None, 2, ORLAMEK_REAL, price, None) != 0:
            sys.exit("host.py: Price was refused")
        result = Result()
        lib.orlamek_run_text(engine, b"shop.olk", SCRIPT, len(SCRIPT), None, ctypes.byref(result))
    finally:
        lib.orlamek_engine_free(engine)

    sys.stdout.write(output.decode())
    line = f"-- {ENDINGS.get(result.ending, 'bound or stop')}, exit code {result.exit_code}"
    if result.message:
        line += f" (line {result.line} offset {result.offset}: {result.message.decode()})"
    print(line)
    return result.exit_code


if __name__ == "__main__":
    sys.exit(main())
