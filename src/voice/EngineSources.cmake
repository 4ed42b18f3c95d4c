# The capture engine's own code. The features library compiles it, and so does the ThreadSanitizer build
# (tests/tsan), which must not pull in the rest of the app.
set(TEVU_VOICE_ENGINE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/AudioBuffer.h
    ${CMAKE_CURRENT_LIST_DIR}/AudioConverter.cpp ${CMAKE_CURRENT_LIST_DIR}/AudioConverter.h
    ${CMAKE_CURRENT_LIST_DIR}/AudioMeter.cpp ${CMAKE_CURRENT_LIST_DIR}/AudioMeter.h
    ${CMAKE_CURRENT_LIST_DIR}/DeviceChoice.cpp ${CMAKE_CURRENT_LIST_DIR}/DeviceChoice.h
    ${CMAKE_CURRENT_LIST_DIR}/MicrophoneTap.cpp ${CMAKE_CURRENT_LIST_DIR}/MicrophoneTap.h
    ${CMAKE_CURRENT_LIST_DIR}/VoiceActivity.cpp ${CMAKE_CURRENT_LIST_DIR}/VoiceActivity.h
    ${CMAKE_CURRENT_LIST_DIR}/VoiceInputRouting.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VoiceInputService.cpp ${CMAKE_CURRENT_LIST_DIR}/VoiceInputService.h
    ${CMAKE_CURRENT_LIST_DIR}/VoiceInputWatchdogs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WavFileWriter.cpp ${CMAKE_CURRENT_LIST_DIR}/WavFileWriter.h
)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SAMPLERATE REQUIRED IMPORTED_TARGET GLOBAL samplerate)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET GLOBAL sndfile)
set(TEVU_VOICE_ENGINE_LIBS PkgConfig::SAMPLERATE PkgConfig::SNDFILE)
