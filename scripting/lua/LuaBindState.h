#pragma once
// Whether this thread is running a C++ body of a bound function: the
// allocator of states made by newState ends the program when an allocation
// fails then, because Lua's memory error would longjmp over the body's C++
// objects. A protected call made from a body runs Lua code, which may fail
// normally again. A state is used by one thread at a time, so one flag per
// thread is enough.

namespace luabind::detail {

extern thread_local bool tl_inBody;

// Marks the running C++ body for its lifetime.
class BodyScope
{
public:
    BodyScope() noexcept : saved_(tl_inBody) { tl_inBody = true; }
    ~BodyScope() { tl_inBody = saved_; }
    BodyScope(const BodyScope&) = delete;
    BodyScope& operator=(const BodyScope&) = delete;

private:
    bool saved_;
};

// Lifts the mark while a protected call runs Lua code.
class LuaCodeScope
{
public:
    LuaCodeScope() noexcept : saved_(tl_inBody) { tl_inBody = false; }
    ~LuaCodeScope() { tl_inBody = saved_; }
    LuaCodeScope(const LuaCodeScope&) = delete;
    LuaCodeScope& operator=(const LuaCodeScope&) = delete;

private:
    bool saved_;
};

} // namespace luabind::detail
