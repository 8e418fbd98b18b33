# The environment Debian's Emscripten runs in for this build; sourced by the
# compiler wrappers beside it.  emcc's JavaScript optimiser loads Debian's
# acorn, which lies in /usr/share/nodejs, where a Node.js not packaged by
# Debian (such as the one npm came with) does not look.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
