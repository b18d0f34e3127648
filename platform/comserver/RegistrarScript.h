#pragma once
// Registrar scripts: the keys that a COM server writes under the classes root, in the
// registrar's text form:
//
//   HKCR
//   {
//       Example.Class.1 = s 'Example Class'
//       {
//           CLSID = s '{8582AD21-93EB-4F56-ABE6-89BC0565FCC4}'
//       }
//       NoRemove CLSID
//       {
//           ForceRemove {8582AD21-93EB-4F56-ABE6-89BC0565FCC4} = s 'Example Class'
//           {
//               InprocServer32 = s '%MODULE%'
//               {
//                   val ThreadingModel = s 'Apartment'
//               }
//           }
//       }
//   }
//
// Tokens are separated by white space. A name is a bare word or a text in single quotes, in
// which '' stands for one quote. "HKCR" (or "HKEY_CLASSES_ROOT") opens a block of keys; a key
// is an optional NoRemove or ForceRemove, its name, an optional default text ("= s 'text'")
// and an optional block of subkeys and named texts ("val Name = s 'text'"). Keywords are
// matched without regard to case (A to Z). The %NAME% replacements are made before parsing
// (platform/comserver/Registrar.h).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/WinTypes.h"

namespace platform {

// What unregistering does with a key.
enum class KeyRemoval {
    Normal,       // its subkeys and named texts go; then the key itself when nothing is left in it
    NoRemove,     // kept; its subkeys are unregistered
    ForceRemove,  // removed with everything in it (registering removes it first, too)
};

struct RegistrarValue {
    std::u16string name;
    std::u16string text;
};

struct RegistrarKey {
    std::u16string name;
    KeyRemoval removal = KeyRemoval::Normal;
    std::optional<std::u16string> defaultText;
    std::vector<RegistrarValue> values;
    std::vector<RegistrarKey> subkeys;
};

// The keys of a script's blocks, in order. S_OK; DISP_E_EXCEPTION for a script that does not
// follow the syntax above (keys is then unspecified).
HRESULT ParseRegistrarScript(std::u16string_view text, std::vector<RegistrarKey>& keys);

}  // namespace platform
