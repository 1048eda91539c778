// orm::OwnedPtrVector: a standard vector of plain pointers that deletes its
// elements when cleared or destroyed.
#pragma once
#include <vector>

namespace orm {

template <typename T>
class OwnedPtrVector : public std::vector<T*> {
public:
    OwnedPtrVector() = default;
    OwnedPtrVector(const OwnedPtrVector&) = delete;
    OwnedPtrVector& operator=(const OwnedPtrVector&) = delete;
    OwnedPtrVector(OwnedPtrVector&&) noexcept = default;
    OwnedPtrVector& operator=(OwnedPtrVector&& other) noexcept {
        if (this != &other) {
            Clear();
            std::vector<T*>::operator=(std::move(other));
        }
        return *this;
    }
    ~OwnedPtrVector() { Clear(); }

    // Deletes every element, frees the storage and empties the vector.
    void Clear() {
        for (T* p : *this) delete p;
        std::vector<T*>().swap(*this);
    }
};

}  // namespace orm
