// The shared library of the whole system that the test programs link
// (see the top CMakeLists.txt): its code is the subsystems' archives,
// linked whole.  This file only gives the library a source of its own.
namespace kv_testlib_anchor {
int linked = 1;
}
