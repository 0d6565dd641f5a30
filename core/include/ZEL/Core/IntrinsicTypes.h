// The intrinsic types: descriptions of plain values (numbers, flags, strings, URLs, math values)
// with their text forms.
#pragma once

#include "ZEL/Core/Math.h"
#include "ZEL/Core/Type.h"
#include "ZEL/Core/URL.h"

namespace ZEL {
namespace Core {

// The Type of a plain value T. Serialise writes the value's text form to a stream; DeSerialise
// reads the rest of a stream back into a value. The library defines the text forms of the
// built-in instantiations listed below.
template <typename T>
class ZELCORE_API TypeIntrinsic : public Type {
public:
  // An empty name registers the type under the readable name of T.
  explicit TypeIntrinsic(const String& name) : Type(TypeInfo(typeid(T)), sizeof(T), name) {}

  bool Serialise(Stream* stream, const void* instance) const override;
  bool DeSerialise(void* instance, Stream* stream) const override;
};

extern template class TypeIntrinsic<int>;
extern template class TypeIntrinsic<unsigned int>;
extern template class TypeIntrinsic<float>;
extern template class TypeIntrinsic<double>;
extern template class TypeIntrinsic<bool>;
extern template class TypeIntrinsic<char>;
extern template class TypeIntrinsic<unsigned short>;
extern template class TypeIntrinsic<URL>;
extern template class TypeIntrinsic<String>;
extern template class TypeIntrinsic<Vector2i>;
extern template class TypeIntrinsic<Vector2f>;
extern template class TypeIntrinsic<Vector3i>;
extern template class TypeIntrinsic<Vector3f>;
extern template class TypeIntrinsic<Vector4i>;
extern template class TypeIntrinsic<Vector4f>;
extern template class TypeIntrinsic<Colourf>;
extern template class TypeIntrinsic<Colourb>;
extern template class TypeIntrinsic<Quaternion>;

}
}
