#pragma once

#include <memory>

namespace quillmar {

// What a node or a component hands out so that others can tell whether it
// still exists: it dies with its owner.
class LifeToken {
 public:
  LifeToken() : alive_(std::make_shared<char>(0)) {}
  LifeToken(const LifeToken&) : alive_(std::make_shared<char>(0)) {}  // a copy is a new life
  LifeToken& operator=(const LifeToken&) { return *this; }
  std::weak_ptr<char> Watch() const { return alive_; }

 private:
  std::shared_ptr<char> alive_;
};

// A non-owning handle to a node or component that becomes empty once the
// object is destroyed (at the end of the frame in which it was destroyed).
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(T* object) : object_(object), alive_(object ? object->life_token().Watch() : std::weak_ptr<char>()) {}

  T* get() const { return alive_.expired() ? nullptr : object_; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }

 private:
  T* object_ = nullptr;
  std::weak_ptr<char> alive_;
};

}  // namespace quillmar
