// Advice on anonymous mappings, and giving their pages back while keeping the mapping.
//
// `adviseHugePages(memory, bytes)` asks for transparent huge pages for a mapping, and
// `adviseSmallPages` for ordinary pages where huge ones are the default (madvise with
// MADV_HUGEPAGE or MADV_NOHUGEPAGE, Linux); elsewhere they do nothing, and the system's pages
// serve. Either is advice only: nothing fails.
// `releasePages(memory, bytes)` gives the pages of a private anonymous mapping (made by mmap,
// page-aligned) back to the system at once and keeps the range mapped, its contents then
// unspecified: MADV_DONTNEED where it frees them at once (Linux), a fresh mapping put in the
// range's place (mmap with MAP_FIXED) elsewhere. False where neither could be done; the mapping
// is then as it was, and the caller unmaps it.
#pragma once

#include <cstddef>

namespace clusterscore {

void adviseHugePages(void* memory, std::size_t bytes) noexcept;
void adviseSmallPages(void* memory, std::size_t bytes) noexcept;
bool releasePages(void* memory, std::size_t bytes) noexcept;

}  // namespace clusterscore
