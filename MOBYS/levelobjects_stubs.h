// Empty functions of the level objects, for the calls made before those types are built.
#pragma once

