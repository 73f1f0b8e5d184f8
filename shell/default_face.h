// The face the platform uses for Chinese text, whatever the user's locale.
#ifndef QITONG_SHELL_DEFAULT_FACE_H_
#define QITONG_SHELL_DEFAULT_FACE_H_

#include <QString>

namespace qitong {

// fontconfig's best bold face for the zh-cn language; empty if none.
QString ChineseDefaultFace();

}  // namespace qitong

#endif  // QITONG_SHELL_DEFAULT_FACE_H_
