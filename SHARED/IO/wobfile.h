// Streams for whole-file loaders: an fopen-like front end over the disc and file layer. A stream
// is the layer's handle number itself; 0 stands for no stream.
#pragma once
#include <cstdint>

enum { WOB_FDNUM = 32 };  // stream numbers stay below this (one error flag each)

// Mode texts are matched by their first characters: "r+", "w+", "a+", "r", "w", "a"; anything else
// reads. Returns the stream, or 0 when the file cannot be opened.
int WOB_fopen(const char* name, const char* mode);
// Whole items read; a short read reports the truncation and gives the whole items that arrived.
uint32_t WOB_fread(void* buffer, uint32_t size, uint32_t count, int stream);
// whence 0 from the current position, 1 from the end, 2 from the start; gives the low 32 bits of
// the new position or a negative error.
int32_t WOB_fseek(int stream, int32_t offset, int whence);
int WOB_fclose(int stream);
// 1 after a failed read, 0 after a good one; -1 for a stream number of WOB_FDNUM or more.
int WOB_ferror(int stream);
// Low 32 bits of the file's size, 0 when its status cannot be read.
uint32_t WOB_GetFileSize(const char* name);
