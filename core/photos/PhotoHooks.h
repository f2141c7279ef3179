#pragma once
// Two hooks that some photo commands of the editors call with their
// section word ("auto", "hlam"; "auto", "Moto", "water", "constr"). They do
// nothing.

#include <QString>

namespace kt {

inline void AddPhotosHook(const QString& /*section*/) {}
inline void GluePhotosHook(const QString& /*section*/) {}

} // namespace kt
