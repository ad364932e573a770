#pragma once

#include <QByteArray>
#include <QString>

// Values fixed at build time. Developer and test builds let the matching
// PALMCRAFT_* environment variable override each one; release builds never do.
namespace buildSettings {

// The version of the CMake project, shown in the version labels and
// written into health reports. No environment overrides it.
[[nodiscard]] QString appVersion();

// Origin of the cloud teaching service: https, host, no path, no trailing slash.
[[nodiscard]] QString cloudBaseUrl();
[[nodiscard]] QString updateHost();
// Base64 text of the 32-byte Ed25519 public key that signs release manifests.
[[nodiscard]] QString updatePublicKey();
// PEM text of an extra trusted certificate authority (the local service's).
[[nodiscard]] QByteArray extraCaPem();
[[nodiscard]] QString workspaceId();
[[nodiscard]] QString book35Path();
[[nodiscard]] QString book36Path();

// How the microphone check window drives itself in tests of the real process
// (PALMCRAFT_MICROPHONE_SETUP_AUTOPILOT); empty, a person decides, in release builds.
[[nodiscard]] QString microphoneSetupAutopilot();

} // namespace buildSettings
