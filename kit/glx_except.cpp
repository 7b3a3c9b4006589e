// glx_except.cpp - the kit's exception class tree and the raise funnel.
#include "kit/glx_except.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Builds a tree of exception classes and the calls that raise, test and look them up. A class is a
// name plus a pointer to its parent, and its identity is its address. glx_Raise and glx_RaiseAt
// both go through raise_with, which formats the message and throws a GlxException. Handlers test
// the caught object by climbing parent links, and glx_ExceptionClassFind leads from a name back to
// the same class objects.
const GlxExceptionClass glx_ExException{"Exception", nullptr};
const GlxExceptionClass glx_ExReturn{"Return", &glx_ExException};
const GlxExceptionClass glx_ExNull{"Null", &glx_ExReturn};
const GlxExceptionClass glx_ExArg{"Arg", &glx_ExReturn};
const GlxExceptionClass glx_ExArgTag{"Arg/Tag", &glx_ExArg};
const GlxExceptionClass glx_ExRange{"Range", &glx_ExReturn};
const GlxExceptionClass glx_ExLimit{"Limit", &glx_ExReturn};
const GlxExceptionClass glx_ExModule{"Module", &glx_ExReturn};
const GlxExceptionClass glx_ExState{"State", &glx_ExReturn};
const GlxExceptionClass glx_ExUnimplemented{"Unimplemented", &glx_ExReturn};
const GlxExceptionClass glx_ExNonExistentResource{"Non-existent resource", &glx_ExReturn};
const GlxExceptionClass glx_ExSyntax{"Syntax", &glx_ExReturn};
const GlxExceptionClass glx_ExExtraAfterInteger{"Extra text after integer", &glx_ExSyntax};
const GlxExceptionClass glx_ExExtraAfterFloat{"Extra text after float", &glx_ExSyntax};
const GlxExceptionClass glx_ExMemory{"Memory", &glx_ExException};
const GlxExceptionClass glx_ExAlloc{"Alloc", &glx_ExMemory};
const GlxExceptionClass glx_ExRealloc{"Realloc", &glx_ExMemory};
const GlxExceptionClass glx_ExFileSystem{"File System", &glx_ExException};
const GlxExceptionClass glx_ExUserRequest{"User Request", &glx_ExFileSystem};
const GlxExceptionClass glx_ExAccess{"Access", &glx_ExUserRequest};
const GlxExceptionClass glx_ExName{"Name", &glx_ExFileSystem};
const GlxExceptionClass glx_ExDirectoryName{"Directory Name", &glx_ExName};
const GlxExceptionClass glx_ExMaxPathLength{"Maximimum Path Length", &glx_ExName};
const GlxExceptionClass glx_ExNoSpace{"No Space", &glx_ExFileSystem};
const GlxExceptionClass glx_ExAbandon{"Abandon", &glx_ExException};
const GlxExceptionClass glx_ExBTreeManager{"B-Tree Manager", &glx_ExException};
const GlxExceptionClass glx_ExFileNotClosed{"File not properly closed", &glx_ExBTreeManager};

namespace {
// Every class, for lookup by name.
const GlxExceptionClass* const kClasses[] = {
    &glx_ExException, &glx_ExReturn, &glx_ExNull, &glx_ExArg, &glx_ExArgTag,
    &glx_ExRange, &glx_ExLimit, &glx_ExModule, &glx_ExState, &glx_ExUnimplemented,
    &glx_ExNonExistentResource, &glx_ExSyntax, &glx_ExExtraAfterInteger,
    &glx_ExExtraAfterFloat, &glx_ExMemory, &glx_ExAlloc, &glx_ExRealloc,
    &glx_ExFileSystem, &glx_ExUserRequest, &glx_ExAccess, &glx_ExName,
    &glx_ExDirectoryName, &glx_ExMaxPathLength, &glx_ExNoSpace, &glx_ExAbandon,
    &glx_ExBTreeManager, &glx_ExFileNotClosed,
};

std::string vformat(const char* fmt, va_list ap) {
    char small[256];
    va_list copy;
    // The first vsnprintf uses up the list it is given, so it gets the copy and ap stays fresh for
    // the second pass.
    va_copy(copy, ap);
    int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    // A formatting error still yields a message: the raw format text.
    if (n < 0) return fmt;
    // n leaves out the terminator, so 255 characters fit in the buffer and 256 take the second
    // pass.
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, n);
    std::string out(static_cast<size_t>(n), '\0');
    // The extra byte is the string's own terminator, which vsnprintf overwrites with another zero.
    std::vsnprintf(out.data(), out.size() + 1, fmt, ap);
    return out;
}
}  // namespace

// A null class becomes the root, so cls() is never null. The file name is kept as a pointer and
// must outlive the exception, as a __FILE__ literal does.
GlxException::GlxException(const GlxExceptionClass* cls, std::string message,
                           const char* file, int line)
    : cls_(cls ? cls : &glx_ExException), message_(std::move(message)), file_(file), line_(line) {}

// Takes a va_list because a variadic function cannot pass its "..." on to another one.
[[noreturn]] static void raise_with(const char* file, int line, const GlxExceptionClass* cls,
                                    const char* fmt, va_list ap) {
    std::string msg = fmt ? vformat(fmt, ap) : std::string();
    throw GlxException(cls, std::move(msg), file, line);
}

void glx_Raise(const GlxExceptionClass* cls, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    // Null and 0 mean that no source position is known.
    raise_with(nullptr, 0, cls, fmt, ap);
}

void glx_RaiseAt(const char* file, int line, const GlxExceptionClass* cls, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    raise_with(file, line, cls, fmt, ap);
}

// Throws the same exception object on. With no exception being handled, a bare throw ends the
// process through std::terminate.
void glx_ReRaise() { throw; }

// Climbs from cls to the root comparing addresses: "Arg/Tag" matches itself, then "Arg", "Return"
// and "Exception", but not "Syntax". A null cls or a null ancestor gives false.
bool glx_ClassIsA(const GlxExceptionClass* cls, const GlxExceptionClass* ancestor) {
    for (; cls; cls = cls->parent)
        if (cls == ancestor) return true;
    return false;
}

bool glx_ExceptionIsA(const GlxException& e, const GlxExceptionClass* ancestor) {
    return glx_ClassIsA(e.cls(), ancestor);
}

// The match is exact and case-sensitive, and a new class is found only once it is listed in
// kClasses.
const GlxExceptionClass* glx_ExceptionClassFind(const char* name) {
    if (!name) return nullptr;
    for (const GlxExceptionClass* c : kClasses)
        if (std::strcmp(c->name, name) == 0) return c;
    return nullptr;
}

const GlxException* glx_CurrentException() {
    std::exception_ptr p = std::current_exception();
    if (!p) return nullptr;
    // The exception object lives as long as the handler; rethrowing and
    // catching by reference gives its address without copying it.
    try {
        std::rethrow_exception(p);
    } catch (const GlxException& e) {
        return &e;
    } catch (...) {
        // An exception of a foreign type is being handled, which counts as no kit exception.
        return nullptr;
    }
}
