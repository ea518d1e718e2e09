#include "win32/sound.h"

#include <mmsystem.h>

#include "win32/system_library.h"

namespace murla::win32 {

void SoundPlayer::Play(const void* wav, std::size_t) {
  // winmm is not imported: looked up in the system folder at the first clip.
  using PlayFunction = BOOL(WINAPI*)(LPCWSTR, HMODULE, DWORD);
  static const auto play = SystemFunction<PlayFunction>(L"winmm.dll", "PlaySoundW");
  if (play != nullptr) play(static_cast<LPCWSTR>(wav), nullptr, SND_MEMORY | SND_ASYNC);
}

}  // namespace murla::win32
