from typing import Callable, Dict, List, Tuple, Type, TypeVar

_Run = TypeVar("_Run", bound=Tuple[object, ...])
_Style = TypeVar("_Style")
_Paragraph = TypeVar("_Paragraph")
_Stops = TypeVar("_Stops")

def runs(
    text: str, records: bytes, run_type: Type[_Run], styles: Dict[int, _Style], make_style: Callable[[int], _Style], /
) -> Tuple[_Run, ...]: ...
def paragraphs(
    entries: bytes, text: str, runs: bytes, stops: bytes, paragraph_type: Type[_Paragraph],
    tab_stops_of: Callable[[bytes], _Stops], /
) -> List[_Paragraph]: ...
def record_sizes() -> Tuple[int, int]: ...
