#pragma once
// Our binding over the plain Lua 5.4 C API: how a C++ function becomes a Lua
// function, how its failures become Lua errors, how arguments are read, and
// how C++ objects live in Lua as userdata. Nothing else in the program calls
// lua_error or casts a userdata.
//
// The system's liblua5.4 is compiled as C, so a Lua error is a longjmp. It
// must never pass a C++ frame that holds an object with a destructor, and no
// C++ exception may pass a Lua frame. Every C function with a C++ body is
// therefore made with wrap<Body>: the body runs inside try in a frame of its
// own, a failure leaves its message on the stack, and the error is raised
// from the outer function once that frame has returned.
//
// Inside a body use only API calls that cannot run Lua code: raw access,
// pushes, the readers below. Anything that may call a function or a
// metamethod goes through callProtected. In a state made by newState an
// allocation that fails while a body runs ends the program, as allocation
// failure does everywhere else in the program; outside bodies a script gets
// Lua's memory error as usual.

#include <lua.hpp>

#include <cstddef>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace luabind {

// A failure of a program function. The script reads "lua: error: " followed
// by the message; any other standard exception, std::string or C string
// thrown by a body reads the same way.
class Error : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A failure the binding finds itself (an argument of the wrong type, a write
// to a read-only property). The script reads exactly this text.
class LayerError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The reasons of argument errors, and the texts of the binding's own errors.
inline constexpr const char* kNotNumeric = "not a numeric type";
inline constexpr const char* kNotInteger =
    "not a numeric type that fits exactly an integer (number maybe has significant decimals)";
inline constexpr const char* kNotTableLike = "value is not a table or a userdata that can behave like one";
inline constexpr const char* kOptionalEmpty = "Optional has no value";
inline constexpr const char* kNotString = "not a string";
inline constexpr const char* kNotBoolean = "not a boolean";
inline constexpr const char* kReadonly = "sol: cannot write to a readonly property";
inline constexpr const char* kStackFull = "not enough space left on the Lua stack";
inline constexpr const char* kErrorPrefix = "lua: error: ";
inline constexpr const char* kUnknownException = "Caught (...) exception";

// ---- C functions -----------------------------------------------------------

namespace detail {
inline constexpr int kRaise = -1;
// Runs body and returns its result count; when it throws, leaves the error
// message alone on the stack and returns kRaise. Never raises a Lua error.
int runBody(lua_State* L, lua_CFunction body) noexcept;
} // namespace detail

// The Lua function of a C++ body: the body may throw anything; the outer
// function, which holds no C++ object, raises the error.
template <lua_CFunction Body>
int wrap(lua_State* L)
{
    const int results = detail::runBody(L, Body);
    if (results == detail::kRaise)
        return lua_error(L);
    return results;
}

// Throws the LayerError "bad argument #arg to 'name' (reason)", naming the
// running function as Lua's own argument errors do.
[[noreturn]] void argumentError(lua_State* L, int arg, std::string_view reason);

// Makes room for n more stack slots or throws the LayerError kStackFull.
void needStack(lua_State* L, int n);

// ---- typed readers ---------------------------------------------------------
// A Lua number only (strings are not converted). An integer argument must be
// a Lua integer: 2.0 is a float and is refused.
double checkNumber(lua_State* L, int arg);
lua_Integer checkInteger(lua_State* L, int arg);
int checkInt(lua_State* L, int arg); // a Lua integer that fits an int
bool checkBoolean(lua_State* L, int arg);
std::string checkString(lua_State* L, int arg);
// A table, or a userdata with a metatable (which may give it fields).
void checkTableLike(lua_State* L, int arg);

// Nothing for a missing or nil argument; any other wrong type is an error.
std::optional<double> optNumber(lua_State* L, int arg);
std::optional<lua_Integer> optInteger(lua_State* L, int arg);
std::optional<bool> optBoolean(lua_State* L, int arg);
std::optional<std::string> optString(lua_State* L, int arg);

// The value of an optional argument that the function needs after all.
template <class T>
T required(lua_State* L, int arg, const std::optional<T>& value)
{
    if (!value)
        argumentError(L, arg, kOptionalEmpty);
    return *value;
}

// Pushes field key of the table or userdata at index, honouring __index (in
// protected mode where a metamethod may run), and returns its Lua type. An
// error raised by a metamethod is thrown as a LayerError with its text.
int getField(lua_State* L, int index, const char* key);
// Typed fields: nothing when missing or nil, the LayerError
// "bad field 'key' (reason)" for any other wrong type.
std::optional<double> fieldNumber(lua_State* L, int index, const char* key);
std::optional<lua_Integer> fieldInteger(lua_State* L, int index, const char* key);
std::optional<bool> fieldBoolean(lua_State* L, int index, const char* key);
std::optional<std::string> fieldString(lua_State* L, int index, const char* key);

// ---- userdata types --------------------------------------------------------
// A C++ type T becomes a userdata type by naming itself in
// `static constexpr const char* kTypeName` and being registered with
// registerType. Its userdata carry a header that says which C++ type they
// hold and whether it is still alive, so that a userdata is used only when
// its metatable is the type's own, its size and type tag match and it has
// not been destroyed: debug.setmetatable can swap metatables and __gc can be
// called by hand, and nothing is cast on trust.

namespace detail {
struct UserdataHeader {
    const void* type;
    bool alive;
};
template <class T>
inline constexpr char kTypeTag = 0;
template <class T>
inline constexpr std::size_t kPayloadOffset = (sizeof(UserdataHeader) + alignof(T) - 1) / alignof(T) * alignof(T);
template <class T>
inline constexpr std::size_t kBlockSize = kPayloadOffset<T> + sizeof(T);
// The block of a userdata at index that holds a live T, or null.
void* liveBlock(lua_State* L, int index, const char* typeName, const void* type, std::size_t size);
// Pushes the metatable registered under typeName; throws when the type was
// never registered, as its objects would go without __gc.
void pushTypeMetatable(lua_State* L, const char* typeName);
} // namespace detail

// A new userdata holding T(args...), pushed with its type's metatable. When
// the constructor throws, the userdata stays without metatable and is simply
// collected.
template <class T, class... Args>
T& pushUserdata(lua_State* L, Args&&... args)
{
    static_assert(alignof(T) <= alignof(lua_Number) && alignof(T) <= alignof(void*), "Lua aligns userdata to 8");
    needStack(L, 2);
    detail::pushTypeMetatable(L, T::kTypeName);
    void* block = lua_newuserdatauv(L, detail::kBlockSize<T>, 0);
    auto* header = new (block) detail::UserdataHeader{&detail::kTypeTag<T>, false};
    T* object = new (static_cast<char*>(block) + detail::kPayloadOffset<T>) T(std::forward<Args>(args)...);
    header->alive = true;
    lua_insert(L, -2);
    lua_setmetatable(L, -2);
    return *object;
}

// The T of the userdata at index, or null when it is something else.
template <class T>
T* toUserdata(lua_State* L, int index)
{
    void* block = detail::liveBlock(L, index, T::kTypeName, &detail::kTypeTag<T>, detail::kBlockSize<T>);
    return block ? std::launder(reinterpret_cast<T*>(static_cast<char*>(block) + detail::kPayloadOffset<T>)) : nullptr;
}

// The T of argument arg, or the argument error "expected <type name>".
template <class T>
T& checkUserdata(lua_State* L, int arg)
{
    T* object = toUserdata<T>(L, arg);
    if (!object)
        argumentError(L, arg, std::string("expected ") + T::kTypeName);
    return *object;
}

// The __gc of T's userdata: runs the destructor once.
template <class T>
int destroyUserdata(lua_State* L) noexcept
{
    void* block = detail::liveBlock(L, 1, nullptr, &detail::kTypeTag<T>, detail::kBlockSize<T>);
    if (block) {
        static_cast<detail::UserdataHeader*>(block)->alive = false;
        std::launder(reinterpret_cast<T*>(static_cast<char*>(block) + detail::kPayloadOffset<T>))->~T();
    }
    return 0;
}

struct Member {
    const char* name;
    lua_CFunction function;
};

struct UserType {
    const char* name;                    // registry key, __name and __type.name
    lua_CFunction destroy;               // __gc, destroyUserdata<T>
    std::span<const Member> methods;     // reached through __index
    std::span<const Member> properties;  // read-only: getters called with the object
    std::span<const Member> metamethods; // "__add", "__tostring", ...
};

// Creates the type's metatable once per state: __name, __type = {name =
// ...}, __gc, __index for methods and properties (an unknown key reads as
// nil), __newindex raising kReadonly, and the given metamethods; sealed in
// a state with the abort guard (LuaAbortGuard.h). Leaves the stack as it
// was.
void registerType(lua_State* L, const UserType& type);

// ---- protected calls and states --------------------------------------------

// The global that holds the message handler of protected calls; one key
// with a dot in it, not a table "lua".
inline constexpr const char* kErrorHandlerGlobal = "lua.errHandler";

enum class Handler { Global, None };

// Calls the function below its nargs arguments in protected mode, with the
// function in the global kErrorHandlerGlobal as message handler (none when
// it holds no function, or with Handler::None). The function and arguments
// are replaced by the results or by the error value; returns the Lua status.
// May be used inside a body: the code it runs may fail normally.
int callProtected(lua_State* L, int nargs, int nresults, Handler handler = Handler::Global);

// "syntax", "runtime", "memory", "handler", "gc", "file" for the error
// statuses; "ok", "yielded" and "unknown" otherwise.
const char* statusName(int status);
// The text of a failed protected call: "sol: ", the status name, " error"
// and, when the error value on top is a string, ": " and that string.
std::string callErrorText(lua_State* L, int status);

// A new state with the standard allocator and warnings, the body allocation
// rule above, the panic function and a zeroed extra space (no abort guard,
// LuaAbortGuard.h); null when memory is short.
lua_State* newState();
// The same with an allocator that refuses to hold more than limit bytes:
// beyond it Lua code meets its memory error. A bound function's body is not
// held to the limit (its allocations are small and bounded, and a failure
// there would end the program). The bookkeeping goes with the state's close.
lua_State* newState(std::size_t limit);
// Writes the error to stderr and aborts. Every use of the API is protected,
// so this is never reached; if it is, going on would jump into nowhere.
int panic(lua_State* L);

} // namespace luabind
