// The copy step of a script: Copy copies the archive of the last Pack into a folder, or uploads
// the backup folder to the server of an FTP address (through SyncFTP). The step is a part of
// TConfigurationFile (Copy, CopyToFolder, CopyToServer); an archive that the last Pack left
// unusable is never copied or uploaded (S1, S3), and an address is shown masked (S6).
#pragma once

#include "uPack.h"
