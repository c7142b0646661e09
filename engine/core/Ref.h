#pragma once
// Objects that can be pointed at weakly, and the weak handle itself.
#include <memory>

namespace hf {

// Identity shared by scene objects and components. A copy gets an identity of its own.
class Object {
public:
    Object() : alive_(std::make_shared<char>(0)) {}
    Object(const Object&) : alive_(std::make_shared<char>(0)) {}
    Object& operator=(const Object&) { return *this; }
    virtual ~Object() = default;

    std::weak_ptr<char> AliveToken() const { return alive_; }

private:
    std::shared_ptr<char> alive_;
};

// A weak handle to a scene object or component: tests false once the target has been destroyed
// (destruction takes effect at the end of the frame in which it was asked for).
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) { Reset(p); }
    Ref(T& p) { Reset(&p); }
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Ref(const Ref<U>& other) {
        Reset(other.Get());
    }

    void Reset(T* p = nullptr) {
        ptr_ = p;
        if (p) alive_ = static_cast<const Object*>(p)->AliveToken();
        else alive_.reset();
    }

    T* Get() const { return ptr_ && !alive_.expired() ? ptr_ : nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }

    // The pointer as it was set, alive or not; for identity tests and remapping only.
    T* Raw() const { return ptr_; }

    friend bool operator==(const Ref& a, const Ref& b) { return a.Get() == b.Get(); }
    friend bool operator==(const Ref& a, const T* b) { return a.Get() == b; }
    friend bool operator==(const Ref& a, std::nullptr_t) { return a.Get() == nullptr; }

private:
    T* ptr_ = nullptr;
    std::weak_ptr<char> alive_;
};

}  // namespace hf
