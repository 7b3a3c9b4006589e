// glx_except.h - the kit's exceptions.
//
// Every failure inside the kit, and every failure the resource layer
// reports, is a GlxException carrying its class.  Classes form a tree
// (GlxExceptionClass::parent); a handler catches GlxException and tests
// the class with glx_ExceptionIsA(), subclasses before their parents.
// Guarded calls are plain C++ try/catch: there is no setjmp/longjmp.
#pragma once
#include <exception>
#include <string>

struct GlxExceptionClass {
    const char* name;                  // "Arg", "File not properly closed", ...
    const GlxExceptionClass* parent;   // null for the root class
};

// The class tree.  ORDER: the root, then each class below its parent.
//   Exception
//     Return: Null, Arg (Arg/Tag), Range, Limit, Module, State, Unimplemented,
//             Non-existent resource, Syntax (Extra text after integer,
//             Extra text after float)
//     Memory: Alloc, Realloc
//     File System: User Request (Access), Name (Directory Name,
//             Maximimum Path Length), No Space
//     Abandon
//     B-Tree Manager: File not properly closed
extern const GlxExceptionClass glx_ExException;
extern const GlxExceptionClass glx_ExReturn;
extern const GlxExceptionClass glx_ExNull;
extern const GlxExceptionClass glx_ExArg;
extern const GlxExceptionClass glx_ExArgTag;
extern const GlxExceptionClass glx_ExRange;
extern const GlxExceptionClass glx_ExLimit;
extern const GlxExceptionClass glx_ExModule;
extern const GlxExceptionClass glx_ExState;
extern const GlxExceptionClass glx_ExUnimplemented;
extern const GlxExceptionClass glx_ExNonExistentResource;
extern const GlxExceptionClass glx_ExSyntax;
extern const GlxExceptionClass glx_ExExtraAfterInteger;
extern const GlxExceptionClass glx_ExExtraAfterFloat;
extern const GlxExceptionClass glx_ExMemory;
extern const GlxExceptionClass glx_ExAlloc;
extern const GlxExceptionClass glx_ExRealloc;
extern const GlxExceptionClass glx_ExFileSystem;
extern const GlxExceptionClass glx_ExUserRequest;
extern const GlxExceptionClass glx_ExAccess;
extern const GlxExceptionClass glx_ExName;
extern const GlxExceptionClass glx_ExDirectoryName;
extern const GlxExceptionClass glx_ExMaxPathLength;
extern const GlxExceptionClass glx_ExNoSpace;
extern const GlxExceptionClass glx_ExAbandon;
extern const GlxExceptionClass glx_ExBTreeManager;
extern const GlxExceptionClass glx_ExFileNotClosed;

class GlxException : public std::exception {
public:
    GlxException(const GlxExceptionClass* cls, std::string message,
                 const char* file = nullptr, int line = 0);
    const char* what() const noexcept override { return message_.c_str(); }
    const GlxExceptionClass* cls() const noexcept { return cls_; }
    const std::string& message() const noexcept { return message_; }
    const char* file() const noexcept { return file_; }
    int line() const noexcept { return line_; }
private:
    const GlxExceptionClass* cls_;
    std::string message_;
    const char* file_;
    int line_;
};

// Raise an exception of a class with a printf-style message.  Every raise
// of the kit goes through this one function (one place for a breakpoint).
[[noreturn]] void glx_Raise(const GlxExceptionClass* cls, const char* fmt, ...)
    __attribute__((format(printf, 2, 3)));
[[noreturn]] void glx_RaiseAt(const char* file, int line,
                              const GlxExceptionClass* cls, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));
#define GLX_RAISE(cls, ...) glx_RaiseAt(__FILE__, __LINE__, (cls), __VA_ARGS__)

// Re-raise the exception being handled (inside a catch block).
[[noreturn]] void glx_ReRaise();

// True when cls is ancestor or equal to the exception's class.
bool glx_ClassIsA(const GlxExceptionClass* cls, const GlxExceptionClass* ancestor);
bool glx_ExceptionIsA(const GlxException& e, const GlxExceptionClass* ancestor);

// The class of a given name ("Arg", "File System"), or null.
const GlxExceptionClass* glx_ExceptionClassFind(const char* name);

// The kit exception being handled on this thread (inside a catch block of
// a kit exception), or null.
const GlxException* glx_CurrentException();

// Run fn inside a guard: returns true when it completed, false when a kit
// exception escaped (then *caught, if given, receives a copy).
template <class Fn>
bool glx_Guard(Fn&& fn, GlxException* caught = nullptr) {
    try {
        fn();
        return true;
    } catch (const GlxException& e) {
        if (caught) *caught = e;
        return false;
    }
}
