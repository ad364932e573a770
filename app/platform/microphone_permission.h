#pragma once

// Whether this user lets desktop programs use the microphone. Windows keeps that
// choice in its privacy settings; elsewhere access is the sound server's business
// and the answer is yes.
[[nodiscard]] bool microphoneAllowed();
