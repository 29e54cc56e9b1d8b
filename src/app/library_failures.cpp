// The standard containers report an impossible size through these library
// functions. The library's own versions build std::length_error and its
// kin, whose text messages pull the whole std::string implementation (about
// 44 KB, with std::random_device on the way) into a program that has no use
// for either. Here each of them is what a failed allocation is: a
// std::bad_alloc, which a run already turns into its memory error (exit
// code 8), so the program still ends with a message and an exit code.
#include <bits/functexcept.h>

#include <new>

namespace std {

void __throw_bad_alloc() { throw bad_alloc(); }

void __throw_bad_array_new_length() { throw bad_alloc(); }

void __throw_length_error(const char*) { throw bad_alloc(); }

void __throw_out_of_range_fmt(const char*, ...) { throw bad_alloc(); }

// A string built from a null pointer; the staged output's names never are.
void __throw_logic_error(const char*) { throw bad_alloc(); }

}  // namespace std
