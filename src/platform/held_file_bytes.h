// Bytes of a file that the program has read, kept by the file's stamp (the
// device and inode that say which file it is, its size and modification
// time), so that a later step that would read the same file again takes
// them from memory. They are given back only while a fresh look at the
// file shows that same stamp and no program of its own has run since (one
// that ran may have changed any file without the stamp showing it). Where
// a stamp says nothing of which file it is (Windows), nothing is held.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_files.h"

namespace veldmor {

// The most bytes of one file held: far more than an archived index file.
inline constexpr std::uint64_t most_held_file_bytes = std::uint64_t{1} << 20;

// Holds `bytes`, all of the file whose look is `stamp`, in place of what was
// held of it before. Nothing is held of a file without an identity, of one
// whose size is not the stamp's, or of one larger than most_held_file_bytes.
// Only a file that no handle of the program is still writing is held.
void hold_file_bytes(const FileStamp& stamp, std::string bytes);

// The held bytes of the file whose fresh look is `now`; null when none are
// held of it, when its stamp has changed, or when a program has run since.
const std::string* held_file_bytes(const FileStamp& now);

// Whether anything is held: a step that would take a look only for these
// bytes can spare it otherwise.
bool holds_file_bytes();

// Forgets what is held of the file with that identity: it is opened for
// writing.
void forget_held_file_bytes(std::uint64_t device, std::uint64_t inode);

// Forgets everything held: a program of its own has run, which may have
// changed any file.
void forget_all_held_file_bytes();

}  // namespace veldmor
