	.section .rodata
.LC0:
	.string	"%f %d\n"

	.text
	.globl	main
main:
	addi	sp, sp, -32
	sd	ra, 24(sp)
	sd	s0, 16(sp)
	addi	s0, sp, 32
	la	t0, .LC0
	sd	t0, -24(s0)
	la	a0, .LC0
	la	t6, .LCf_0
	fld	ft0, 0(t6)
	fmv.x.d	a1, ft0
	li	a2, 2
	call	printf
	sd	a0, -32(s0)
	li	a0, 0
	ld	ra, 24(sp)
	ld	s0, 16(sp)
	addi	sp, sp, 32
	ret
.Lmain.post_goto0:
	li	a0, 0
	ld	ra, 24(sp)
	ld	s0, 16(sp)
	addi	sp, sp, 32
	ret

	.section .rodata
	.balign 8
.LCf_0:
	.dword 4609434218613702656

	.section .note.GNU-stack,"",@progbits
