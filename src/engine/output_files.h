// Writing one member: the output file, space reservation, the stored copy or
// the decoder, the CRC check, times, attributes, and putting the file in
// place only when it is good.
#pragma once

// Works on the current member (zipReader: memberName, outputPath, the local
// header and the input positioned on the member's data). ZR_OK, ZR_WARN
// (unknown method), ZR_ERR, ZR_MEM_INFLATE or ZR_CREATE.
int ExtractMember();
// The output end of the stored copy and the decoder: CRC, then write.
void FlushOutput(const unsigned char* bytes, unsigned count);
// Creates the temporary file beside outputPath. False when it cannot be
// created or a folder stands where the file is to go.
bool CreateOutputFile();
// Stamps and closes the temporary file; when keep is set, puts it in place of
// outputPath and sets the member's attributes, else deletes it. Returns
// whether the file is in place (always false without keep).
bool CloseOutputFile(bool keep);
// Chooses zipReader.outputPath for memberName: its long-path form when a
// component is a device name, else the name itself. False when a device
// name cannot be given a long-path form (the member cannot be written).
bool ChooseOutputPath();
// Progress of the run: the archive position against the total, scaled to 32 bits.
void ReportProgress();
