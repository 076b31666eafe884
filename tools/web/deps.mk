# The order the web libraries build in (run by setup.sh with -j): every library's own make joins
# this make's job server, so -j bounds the compile jobs of all libraries together. The longest
# builds come first in `all` so that they start first.
stamps := $(ZC_WEB_DEPS)/stamps

all: $(addprefix $(stamps)/,sdl2 sqlite3 sndfile webp bullet fmt freetype spdlog sdl2-image shims)

$(stamps)/sdl2-image: $(stamps)/sdl2 $(stamps)/webp
$(stamps)/spdlog: $(stamps)/fmt

$(stamps)/%:
	+@"$(ZC_WEB_TOOLS)/build-dep.sh" $*

.PHONY: all
